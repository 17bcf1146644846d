#pragma once

// One toast as a floating capsule: a green check mark (information) or an
// orange warning triangle (error) beside the message, at most three lines,
// the third cut with "…" when the message is longer.

#include <QStringList>
#include <QWidget>

#include "model/view_state.h"

namespace tdw::app {

// The message broken into lines no wider than `width`, at most `max_lines`;
// the last line ends in "…" when text was left over.
QStringList toastLines(const QString& message, const QFont& font, int width, int max_lines = 3);

class ToastView final : public QWidget {
  Q_OBJECT
  // How far the toast has faded in: 0 invisible, 1 opaque.
  Q_PROPERTY(qreal fade READ fade WRITE setFade)

 public:
  // `max_width` bounds the whole view, shadow margin included.
  ToastView(const Toast& toast, int max_width, QWidget* parent = nullptr);

  const Toast& toast() const { return toast_; }
  const QStringList& lines() const { return lines_; }
  void setMaxWidth(int max_width);
  qreal fade() const { return fade_; }
  void setFade(qreal fade);

  QSize sizeHint() const override;

  // Room around the capsule for its shadow.
  static constexpr int kShadowMargin = 10;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void layoutText(int max_width);
  QRectF capsuleRect() const;

  Toast toast_;
  QStringList lines_;
  qreal fade_ = 1.0;
};

} // namespace tdw::app
