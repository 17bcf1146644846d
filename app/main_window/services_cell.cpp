/*
 * Paints each device's service badges as one pixmap from CellMarks and measures columns to fit
 * them. sizeHint and Widest take the pixmap at ratio 1.0 for logical sizes. paint asks for it at
 * the device's pixel ratio and converts back with deviceIndependentSize. Widest remembers each
 * label set it has measured, so many devices with the same services cost one rendering per set;
 * widestBadges runs one Widest over a whole list.
 */
#include "main_window/services_cell.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

#include "kit/service_badges.h"
#include "main_window/cell_marks.h"
#include "main_window/device_table_model.h"

namespace tdw::app {
namespace {
constexpr int kLeading = 4;
}

ServicesCellDelegate::ServicesCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent), marks_(std::make_unique<CellMarks>(8, 16)) {}

ServicesCellDelegate::~ServicesCellDelegate() = default;

int ServicesCellDelegate::widestBadges(const std::vector<const bn::Device*>& rows) {
  Widest widest;
  for (const bn::Device* device : rows) widest.add(*this, *device);
  return widest.width();
}

void ServicesCellDelegate::Widest::add(ServicesCellDelegate& cell, const bn::Device& device) {
  std::vector<std::string> labels = serviceBadgeLabels(device);
  // Devices without badges add nothing; a label set equal to one seen before is skipped, since it
  // gives the same badges.
  if (labels.empty() || std::find(seen_.begin(), seen_.end(), labels) != seen_.end()) return;
  seen_.push_back(std::move(labels));
  widest_ = std::max(widest_, cell.marks_->serviceBadges(device, 1.0).width());
}

// With no badges at all the width is only the two margins: 2 × 4 = 8 px.
int ServicesCellDelegate::Widest::width() const { return widest_ + 2 * kLeading; }

QSize ServicesCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (const bn::Device* device = deviceAt(index)) {
    const QPixmap image = marks_->serviceBadges(*device, 1.0);
    return QSize(image.width() + 2 * kLeading, image.height());
  }
  // A row without a device falls back to the base size.
  return QStyledItemDelegate::sizeHint(option, index);
}

void ServicesCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text.clear();
  opt.state &= ~QStyle::State_HasFocus;
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);

  const bn::Device* device = deviceAt(index);
  if (!device) return;
  const QPixmap image = marks_->serviceBadges(*device, painter->device()->devicePixelRatioF());
  // A null pixmap leaves only the background drawn above.
  if (image.isNull()) return;
  const QSize size = image.deviceIndependentSize().toSize();
  // The +1 puts the badges 1 px below the exact centre.
  const QPoint at(opt.rect.left() + kLeading, opt.rect.center().y() - size.height() / 2 + 1);
  painter->save();
  // The clip is inset 2 px on each side, leaving room for the backdrop's 1.5 px overhang at the
  // leading edge. Wide badges are cut 2 px before the cell's trailing edge.
  painter->setClipRect(opt.rect.adjusted(kLeading - 2, 0, 2 - kLeading, 0));
  if (opt.state & QStyle::State_Selected) {
    // The badges' faint capsules vanish on the selection colour: they sit on
    // a capsule of the list's own background there.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(opt.palette.color(QPalette::Base));
    const QRectF backdrop = QRectF(at, QSizeF(size)).adjusted(-1.5, -1.5, 1.5, 1.5);
    // A radius of half the height gives a capsule.
    painter->drawRoundedRect(backdrop, backdrop.height() / 2, backdrop.height() / 2);
  }
  painter->drawPixmap(at, image);
  painter->restore();
}

} // namespace tdw::app
