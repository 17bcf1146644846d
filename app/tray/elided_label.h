#pragma once

// One line of plain text, cut with "…" when it is wider than the label.

#include <QString>
#include <QWidget>

namespace tdw::app {

class ElidedLabel final : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The text as drawn at the current width.
  QString shownText() const;
  void setColor(const QColor& color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

} // namespace tdw::app
