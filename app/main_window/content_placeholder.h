#pragma once

// A message in place of content that is not there: a large faint symbol, a
// title and a description below it, centred in the available room. Texts
// are shown literally.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <string>

namespace tdw::app {

class ContentPlaceholder final : public QWidget {
  Q_OBJECT
 public:
  ContentPlaceholder(std::string symbol, const QString& title, const QString& description,
                     QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setDescription(const QString& description);
  QString title() const { return title_->text(); }
  QString description() const { return description_->text(); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintSymbol();

  std::string symbol_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* description_;
};

// A busy indicator with a line of text below it, centred.
class BusyPlaceholder final : public QWidget {
  Q_OBJECT
 public:
  explicit BusyPlaceholder(const QString& text, QWidget* parent = nullptr);
  QString text() const { return text_->text(); }

 private:
  QLabel* text_;
};

} // namespace tdw::app
