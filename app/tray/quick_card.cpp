/*
 * Paints the quick-connect card and, when it is rounded, a separate shadow widget behind it. The
 * shadow is a sibling made on the card's parent; it is painted in the same rounded shape and
 * carries the drop-shadow effect. The card's move and resize events copy its geometry onto the
 * shadow and lower it again, so the shadow stays exactly under the card. An unrounded card has no
 * shadow and paints square corners, and so does a card made without a parent.
 */
#include "tray/quick_card.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include "kit/rounded_panel.h"
#include "kit/style.h"

namespace tdw::app {
namespace {

void paintCard(QPainter& painter, const QRectF& area, const QPalette& palette, bool rounded) {
  paintRoundedPanel(painter, area, rounded ? QuickCard::kRadius : 0.0, palette.color(QPalette::Window),
                    style::color(style::Role::Edge, palette));
}

} // namespace

// The shadow is drawn by a sibling behind the card, so that the effect
// renders only the card's shape and never the card's contents.
class QuickCard::Shadow final : public QWidget {
 public:
  explicit Shadow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(QColor(0, 0, 0, 77)); // black at 0.3
    effect->setBlurRadius(44);
    effect->setOffset(0, 10);
    setGraphicsEffect(effect);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), palette(), true);
  }
};

QuickCard::QuickCard(bool rounded, QWidget* parent) : QWidget(parent), rounded_(rounded) {
  // The shadow has to be a sibling, so without a parent there is nowhere to put it.
  if (rounded_ && parent) {
    shadow_ = new Shadow(parent);
    shadow_->lower();
  }
}

void QuickCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCard(painter, QRectF(rect()), palette(), rounded_);
}

void QuickCard::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeShadow();
}

void QuickCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeShadow();
}

void QuickCard::placeShadow() {
  if (!shadow_) return;
  shadow_->setGeometry(geometry());
  shadow_->lower();
}

} // namespace tdw::app
