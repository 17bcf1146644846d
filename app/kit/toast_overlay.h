#pragma once

// Shows the model's current toast at the bottom centre of a window's
// content: 14 px above the bottom edge, at least 16 px from the sides. A new
// toast (a new id, even with the same text) slides up and fades in while
// the one before slides down and fades out; a cleared toast leaves the same
// way. The toast passes clicks through to the content below.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "kit/toast_view.h"

namespace tdw::app {

class AppModel;

class ToastOverlay final : public QObject {
  Q_OBJECT
 public:
  // Installs the overlay on `content`; it lives as long as the content does.
  // A toast rests above `footer` (a bar along the content's bottom edge)
  // when one is given, else above the content's bottom edge.
  static ToastOverlay* install(AppModel& model, QWidget& content, const QWidget* footer = nullptr);

  // The view of the model's current toast, none while there is no toast.
  ToastView* currentView() const { return current_; }

  static constexpr int kBottomMargin = 14;
  static constexpr int kSideMargin = 16;
  static constexpr int kDurationMs = 300;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ToastOverlay(AppModel& model, QWidget& content, const QWidget* footer);
  void follow();
  QPoint restingPlace(const ToastView& view) const;
  QPoint hiddenPlace(const ToastView& view) const;
  void enter(ToastView& view);
  void leave(ToastView& view);

  AppModel& model_;
  QWidget& content_;
  QPointer<const QWidget> footer_;
  QPointer<ToastView> current_;
};

} // namespace tdw::app
