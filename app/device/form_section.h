#pragma once

// One section of the inspector's grouped forms: an optional header line,
// a rounded card of rows (a label on the leading side, its value on the
// trailing side, thin lines between rows) and an optional footer text.
// Header, labels and footer are plain text.

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

namespace tdw::app {

class FormSection final : public QWidget {
  Q_OBJECT
 public:
  explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);

  // The header line, for widgets after the title (a button at the end).
  QHBoxLayout* headerRow() const { return header_row_; }
  // A row: the label, then the value taking the rest of the width.
  QWidget* addRow(const QString& label, QWidget* value);
  QWidget* addRow(const QString& label, QLayout* value);
  // A row whose content takes the whole width.
  QWidget* addWideRow(QWidget* content);
  QWidget* addWideRow(QLayout* content);
  QLabel* setFooter(const QString& text);

  QWidget* card() const { return card_; }

 private:
  QWidget* makeRow(const QString& label, QLayout* value);
  void alignLabels();

  QHBoxLayout* header_row_ = nullptr;
  QWidget* card_;
  QVBoxLayout* rows_;
  QLabel* footer_ = nullptr;
  std::vector<QLabel*> labels_;
};

// A footer-style text: secondary colour, leading-aligned, wrapping, plain.
QLabel* footerLabel(const QString& text, QWidget* parent = nullptr);

} // namespace tdw::app
