/*
 * Lays items out in wrapping lines. flowMeasure and flowPlace apply one wrap rule to a list of
 * sizes: the first finds the size needed, the second finds each item's origin. FlowRow feeds both
 * with the size hints of its non-empty items, measuring in heightForWidth and sizeHint and placing
 * in setGeometry. itemSizes skips empty items in the same order as setGeometry's shown list, so
 * sizes and origins match index for index. FlowRow owns the items it holds.
 */
#include "device/flow_row.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tdw::app {

QSizeF flowMeasure(const std::vector<QSizeF>& sizes, std::optional<double> width, double spacing) {
  // Without a width the limit is infinite, so nothing wraps and everything stays on one line.
  const double available = width.value_or(std::numeric_limits<double>::infinity());
  double x = 0, y = 0, line_height = 0, widest = 0;
  for (const QSizeF& size : sizes) {
    // The x > 0 test keeps the first item on its line even when it alone is wider than the limit.
    // Example: widths 50 and 50, spacing 6, width 100: after the first item x is 56, and 56 + 50 =
    // 106 > 100, so the second item wraps.
    if (x > 0 && x + size.width() > available) {
      y += line_height + spacing;
      x = 0;
      line_height = 0;
    }
    x += size.width() + spacing;
    line_height = std::max(line_height, size.height());
    // widest includes the trailing spacing of its line; the min on return caps it at the available
    // width.
    widest = std::max(widest, x);
  }
  return {std::min(available, widest), y + line_height};
}

std::vector<QPointF> flowPlace(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing) {
  std::vector<QPointF> origins;
  origins.reserve(sizes.size());
  double x = bounds.left(), y = bounds.top(), line_height = 0;
  for (const QSizeF& size : sizes) {
    // Same test as flowMeasure, measured from bounds.left(), so the lines placed here match the
    // measured height.
    if (x > bounds.left() && x + size.width() > bounds.right()) {
      x = bounds.left();
      y += line_height + spacing;
      line_height = 0;
    }
    origins.emplace_back(x, y);
    x += size.width() + spacing;
    line_height = std::max(line_height, size.height());
  }
  return origins;
}

FlowRow::FlowRow(double spacing, QWidget* parent) : QLayout(parent), flow_spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow() {
  for (QLayoutItem* item : items_) delete item;
}

void FlowRow::addItem(QLayoutItem* item) {
  items_.push_back(item);
  invalidate();
}

QLayoutItem* FlowRow::itemAt(int index) const {
  // An out-of-range index gives nullptr, which ends QLayout's iteration over items.
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  // The item is removed but not deleted; the caller now owns it.
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

std::vector<QSizeF> FlowRow::itemSizes() const {
  std::vector<QSizeF> sizes;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue; // hidden widgets take no place
    sizes.emplace_back(item->sizeHint());
  }
  return sizes;
}

int FlowRow::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const double inner = width - m.left() - m.right();
  // The inner width leaves out the margins, and ceil rounds a fractional height up so the last
  // line is not cut off.
  return static_cast<int>(std::ceil(flowMeasure(itemSizes(), inner, flow_spacing_).height())) + m.top() +
         m.bottom();
}

QSize FlowRow::sizeHint() const {
  const QMargins m = contentsMargins();
  const QSizeF size = flowMeasure(itemSizes(), std::nullopt, flow_spacing_);
  return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))) +
         QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowRow::minimumSize() const {
  // As narrow as the widest item: everything else wraps; the height for a
  // given width comes from heightForWidth.
  QSize widest;
  // size.toSize() rounds the fractional hint to whole pixels.
  for (const QSizeF& size : itemSizes()) widest = widest.expandedTo(size.toSize());
  const QMargins m = contentsMargins();
  return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // Margins come off before placing, the same inner width heightForWidth measured with.
  const QRectF bounds = QRectF(rect).marginsRemoved(contentsMargins());
  std::vector<QLayoutItem*> shown;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) shown.push_back(item);
  }
  const std::vector<QSizeF> sizes = itemSizes();
  const std::vector<QPointF> origins = flowPlace(sizes, bounds, flow_spacing_);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i]->setGeometry(QRectF(origins[i], sizes[i]).toRect());
  }
}

} // namespace tdw::app
