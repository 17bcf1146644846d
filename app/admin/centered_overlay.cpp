/*
 * Keeps one widget centred over another, at its preferred size. The constructor reparents and
 * hides the content and installs an event filter on the host. Every resize or show of the host
 * then re-runs place(). setVisible places and raises the content before showing it. The file also
 * builds an indeterminate progress bar to use as such content.
 */
#include "admin/centered_overlay.h"

#include <QEvent>
#include <QProgressBar>

namespace tdw::app {

CenteredOverlay::CenteredOverlay(QWidget* content, QWidget* over)
    : QObject(over), content_(content), over_(over) {
  content->setParent(over);
  content->hide();
  over->installEventFilter(this);
}

void CenteredOverlay::setVisible(bool visible) {
  if (!content_) return;
  if (visible) {
    place();
    content_->raise();
  }
  content_->setVisible(visible);
}

bool CenteredOverlay::isVisible() const { return content_ && !content_->isHidden(); }

bool CenteredOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == over_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
  return QObject::eventFilter(watched, event);
}

void CenteredOverlay::place() {
  if (!content_ || !over_) return;
  // The size is capped to the host, so a 300×200 hint over a 250×400 host (without
  // height-for-width) becomes 250×200, placed at x 0, y 100.
  QSize size = content_->sizeHint().boundedTo(over_->size());
  if (content_->hasHeightForWidth()) size.setHeight(content_->heightForWidth(size.width()));
  content_->setGeometry(QRect((over_->width() - size.width()) / 2, (over_->height() - size.height()) / 2,
                              size.width(), size.height()));
}

QWidget* makeBusyIndicator() {
  auto* bar = new QProgressBar;
  // A range of 0 to 0 makes QProgressBar show a running busy animation instead of a value.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(120, 8);
  bar->setAccessibleName(QStringLiteral("Lädt"));
  return bar;
}

} // namespace tdw::app
