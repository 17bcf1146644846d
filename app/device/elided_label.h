#pragma once

// A one-line plain-text label that shortens its text with "…" (at the end,
// in the middle or at the start) to the width it is given. Its size hint is
// the whole text, so layouts give it room when they have it; it can shrink
// to a few characters.

#include <QLabel>

namespace tdw::app {

class ElidedLabel final : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  Qt::TextElideMode mode_;
  QString full_;
};

} // namespace tdw::app
