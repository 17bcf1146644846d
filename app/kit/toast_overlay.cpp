/*
 * Keeps one ToastView, on top of the content widget, in step with the model's current toast. On
 * toastChanged, follow sends the old view out and creates a new one. enter and leave run a
 * parallel move-and-fade animation between the hidden and resting places. The event filter on the
 * content keeps the view sized, placed and raised. current_ is a QPointer, so it reads null once
 * its view has been deleted.
 */
#include "kit/toast_overlay.h"

#include <QEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include "kit/toast_view.h"
#include "model/app_model.h"

namespace tdw::app {
namespace {

// Critically damped: fast at first, no overshoot.
constexpr QEasingCurve::Type kCurve = QEasingCurve::OutCubic;

void animate(ToastView& view, QPoint from, QPoint to, double fade_from, double fade_to, bool delete_after) {
  auto* group = new QParallelAnimationGroup(&view);
  auto* move = new QPropertyAnimation(&view, "pos", group);
  move->setStartValue(from);
  move->setEndValue(to);
  move->setDuration(ToastOverlay::kDurationMs);
  move->setEasingCurve(kCurve);
  auto* fade = new QPropertyAnimation(&view, "fade", group);
  fade->setStartValue(fade_from);
  fade->setEndValue(fade_to);
  fade->setDuration(ToastOverlay::kDurationMs);
  fade->setEasingCurve(kCurve);
  // Only a leaving view is deleted, and only after its animation ends; the group deletes itself
  // when it stops, through DeleteWhenStopped.
  if (delete_after) QObject::connect(group, &QAbstractAnimation::finished, &view, &QObject::deleteLater);
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

ToastOverlay* ToastOverlay::install(AppModel& model, QWidget& content, const QWidget* footer) {
  return new ToastOverlay(model, content, footer);
}

ToastOverlay::ToastOverlay(AppModel& model, QWidget& content, const QWidget* footer)
    : QObject(&content), model_(model), content_(content), footer_(footer) {
  content_.installEventFilter(this);
  connect(&model_, &AppModel::toastChanged, this, &ToastOverlay::follow);
  follow();
}

void ToastOverlay::follow() {
  const auto& toast = model_.toast();
  // The same id means the same toast, so no animation restarts; a new id replaces the view even
  // when its text is the same.
  if (current_ && toast && current_->toast().id == toast->id) return;
  if (current_) {
    leave(*current_);
    current_ = nullptr;
  }
  if (!toast) return;
  // The width allowed is the content minus both side margins plus both shadow margins; for
  // example, 400 px of content gives 400 − 32 + 20 = 388.
  auto* view = new ToastView(*toast, content_.width() - 2 * kSideMargin + 2 * ToastView::kShadowMargin, &content_);
  current_ = view;
  enter(*view);
}

QPoint ToastOverlay::restingPlace(const ToastView& view) const {
  // The capsule (inside the shadow margin) sits kBottomMargin above the
  // bottom, or above the footer.
  const int bottom = footer_ ? footer_->geometry().top() : content_.height();
  // For example, with content 300 high, no footer and a view 60 high, the top is 300 − 14 − 60 +
  // 10 = 236, so the capsule ends at 286, 14 px above the bottom.
  return {(content_.width() - view.width()) / 2, bottom - kBottomMargin - view.height() + ToastView::kShadowMargin};
}

QPoint ToastOverlay::hiddenPlace(const ToastView& view) const {
  return {restingPlace(view).x(), content_.height()};
}

void ToastOverlay::enter(ToastView& view) {
  view.raise();
  view.show();
  animate(view, hiddenPlace(view), restingPlace(view), 0.0, 1.0, false);
}

void ToastOverlay::leave(ToastView& view) {
  view.setAttribute(Qt::WA_TransparentForMouseEvents);
  animate(view, view.pos(), hiddenPlace(view), 1.0, 0.0, true);
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &content_ && current_) {
    if (event->type() == QEvent::Resize) {
      current_->setMaxWidth(content_.width() - 2 * kSideMargin + 2 * ToastView::kShadowMargin);
      // A running animation would overwrite the new position, so it is stopped, and the view snaps
      // to its resting place fully shown.
      for (auto* group : current_->findChildren<QParallelAnimationGroup*>()) group->stop();
      current_->move(restingPlace(*current_));
      current_->setFade(1.0);
    } else if (event->type() == QEvent::ChildAdded) {
      // Content added later must not cover the toast.
      current_->raise();
    }
  }
  // Every event is passed on; the filter never consumes one.
  return QObject::eventFilter(watched, event);
}

} // namespace tdw::app
