/*
 * Draws the device table's name cell and answers its tooltips and file drops. nameCellGeometry
 * lays out the dot, icon and text rectangles from the cell rectangle alone, so paint() and
 * toolTipAt() agree on where each part sits. paint() draws the item background, then the status
 * dot and device icon from CellMarks, then the name line with its optional star and this-computer
 * mark sized by nameLineRoom, then the subtitle. Last it draws the drop border when the row's key
 * matches the drop target set from outside. The free functions take no delegate state.
 */
#include "main_window/name_cell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "kit/device_icon.h"
#include "kit/status_dot.h"
#include "kit/style.h"
#include "main_window/cell_marks.h"
#include "main_window/device_table_model.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

constexpr int kDotSize = 8;
constexpr int kRowIconSize = 16;
constexpr int kRowLeading = 4;
// Pixel gaps between dot, icon and text (kGap), and between the name and its star or mark
// (kInlineGap).
constexpr int kGap = 8;
constexpr int kInlineGap = 4;

QFont nameFont() {
  QFont f = style::font(style::TextStyle::Body, QFont::Medium);
  return f;
}
QFont selfFont() { return style::font(style::TextStyle::Caption2); }
QFont subtitleFont() { return style::font(style::TextStyle::Caption); }
// The star's side in pixels: the ascent of a 9-point regular font.
int starSize() { return QFontMetrics(style::font(9.0, QFont::Normal)).ascent(); }

} // namespace

QString nameCellSubtitle(const AppModel& model, const bn::Device& device) {
  QStringList parts;
  if (device.given_name != device.name) parts << qs(device.given_name);
  if (device.meta.group && !device.meta.group->empty()) parts << qs(*device.meta.group);
  if (model.snapshot() && model.snapshot()->servers.size() > 1) parts << qs(model.serverName(device.server_id));
  // Drops empty texts, such as an empty server name, so the join never yields a doubled or
  // dangling separator.
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" · "));
}

QString nameCellToolTip(const bn::Device& device) {
  if (!device.online || device.is_self) return {};
  return QStringLiteral("Datei hierher ziehen, um sie per Taildrop zu senden");
}

bool dropOnDevice(AppModel& model, const bn::Device& device, const QList<QUrl>& urls) {
  if (!device.online || device.is_self) return false;
  const bn::Device target = device; // the sends may replace the snapshot
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) model.sendFile(target, utf8(url.toLocalFile()));
  }
  // True even when no URL was a local file, so such a drop is accepted with nothing sent.
  return true;
}

NameCellGeometry nameCellGeometry(const QRect& cell) {
  NameCellGeometry g;
  // The dot's square includes its glow on both sides: kDotSize plus 2 × kGlow pixels.
  const int dot = kDotSize + 2 * StatusDot::kGlow;
  g.dot = QRect(cell.left() + kRowLeading, cell.center().y() - dot / 2, dot, dot);
  // The icon's symbol sits 2 px inside its widget on either side.
  g.icon = QRect(g.dot.right() + 1 + kGap - StatusDot::kGlow - 2, cell.center().y() - kRowIconSize / 2 + 1,
                 kRowIconSize + 4, kRowIconSize);
  // Text starts kGap after the icon, less the icon's 2 px inner margin. Its width is clamped at
  // zero for very narrow cells.
  const int text_left = g.icon.right() + 1 + kGap - 2;
  g.text = QRect(text_left, cell.top(), std::max(0, cell.right() - text_left - 2), cell.height());
  return g;
}

NameLineRoom nameLineRoom(int room, int name_width, int mark_width, int keep) {
  room = std::max(0, room);
  // The name gets what the mark leaves, but never less than the smaller of its width and keep, nor
  // more than the room. Example: room 200, name 150, mark 80, keep 60 gives name = min(200,
  // max(120, 60)) = 120.
  const int name = std::min(room, std::max(room - mark_width, std::min(name_width, keep)));
  // The mark is dropped when it no longer fits beside the part of the name that shows. Above, 200
  // − 120 = 80 fits, giving {120, 80}. With room 100 the name gets 60 and 100 − 60 = 40 < 80, so
  // the result is {100, 0}.
  if (room - std::min(name_width, name) < mark_width) return {room, 0};
  return {name, mark_width};
}

NameCellDelegate::NameCellDelegate(AppModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), marks_(std::make_unique<CellMarks>(kDotSize, kRowIconSize)) {}

NameCellDelegate::~NameCellDelegate() = default;

int NameCellDelegate::rowHeight() {
  const int lines = QFontMetrics(nameFont()).height() + QFontMetrics(subtitleFont()).height();
  // Two text lines or the icon, whichever is taller, plus 2 px above and below and 6 px more.
  return std::max(kRowIconSize, lines) + 2 * 2 + 6;
}

QSize NameCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // Fixed width 185; the height is the same for every row, whatever it shows.
  return {185, rowHeight()};
}

void NameCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // Text, icon and focus frame are cleared so the style draws only the background and selection;
  // the delegate draws the rest itself.
  opt.text.clear();
  opt.icon = QIcon();
  opt.state &= ~QStyle::State_HasFocus;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  const bn::Device* device = deviceAt(index);
  if (!device) return;
  const bool selected = opt.state & QStyle::State_Selected;
  const QPalette& palette = opt.palette;
  // On a selected row the text takes the palette's highlighted-text colour; secondary text is that
  // colour at 60% opacity.
  const QColor primary = selected ? palette.color(QPalette::HighlightedText) : style::primary(palette);
  const QColor secondary = style::withAlpha(primary, 0.6);
  const NameCellGeometry g = nameCellGeometry(opt.rect);

  painter->save();
  painter->setClipRect(opt.rect);
  // Pixmaps are requested at the paint device's pixel ratio so they stay sharp on high-density
  // screens.
  const qreal ratio = painter->device()->devicePixelRatioF();
  painter->drawPixmap(g.dot.topLeft(), marks_->statusDot(*device, ratio));
  painter->drawPixmap(g.icon.topLeft(), marks_->deviceIcon(*device, primary, ratio));

  // The name line, then the subtitle; both centred as a block.
  const QString subtitle = nameCellSubtitle(model_, *device);
  const QFontMetrics name_metrics(nameFont());
  const QFontMetrics subtitle_metrics(subtitleFont());
  const int block = name_metrics.height() + (subtitle.isEmpty() ? 0 : subtitle_metrics.height());
  // Name and subtitle are centred together; without a subtitle the name line alone is centred.
  const int top = g.text.top() + (g.text.height() - block) / 2;
  const QRect name_line(g.text.left(), top, g.text.width(), name_metrics.height());

  const int star = starSize();
  // The star and its gap are taken off the room before the name is measured, so the name is elided
  // to make space for the star.
  const int room = std::max(0, name_line.width() - (device->meta.favorite ? kInlineGap + star : 0));
  const QString self_text = QStringLiteral("Dieser Computer");
  const QFontMetrics self_metrics(selfFont());
  const QString full_name = qs(device->name);
  // Only this computer gets a mark; keep is ten average character widths of the name font.
  const NameLineRoom share =
      device->is_self ? nameLineRoom(room, name_metrics.horizontalAdvance(full_name),
                                     kInlineGap + self_metrics.horizontalAdvance(self_text),
                                     10 * name_metrics.averageCharWidth())
                      : NameLineRoom{room, 0};
  const QString name = name_metrics.elidedText(full_name, Qt::ElideRight, share.name);
  painter->setFont(nameFont());
  painter->setPen(primary);
  painter->drawText(name_line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  // x follows the end of the drawn, possibly elided name, so the star and the mark sit right after
  // it.
  int x = name_line.left() + name_metrics.horizontalAdvance(name);
  if (device->meta.favorite) {
    x += kInlineGap;
    const QPixmap image = style::tintedSymbol("star.fill", star, style::named(style::Named::Yellow, palette),
                                              ratio);
    painter->drawPixmap(QPoint(x, name_line.center().y() - star / 2 + 1), image);
    x += star;
  }
  if (share.mark > 0) {
    x += kInlineGap;
    painter->setFont(selfFont());
    painter->setPen(secondary);
    painter->drawText(QRect(x, name_line.top(), name_line.right() - x + 1, name_line.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, self_text);
  }
  if (!subtitle.isEmpty()) {
    const QRect line(g.text.left(), name_line.bottom() + 1, g.text.width(), subtitle_metrics.height());
    painter->setFont(subtitleFont());
    painter->setPen(secondary);
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      subtitle_metrics.elidedText(subtitle, Qt::ElideRight, line.width()));
  }
  // Drawn last and 1 px inside the cell, so the 2 px pen is not cut by the clip rect.
  if (drop_target_ && *drop_target_ == device->key) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(style::accent(palette), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(opt.rect).adjusted(1, 1, -1, -1), 5, 5);
  }
  painter->restore();
}

QString NameCellDelegate::toolTipAt(const bn::Device& device, const QRect& cell, const QPoint& point) const {
  const NameCellGeometry g = nameCellGeometry(cell);
  // Uses the same geometry as paint, so the hit areas match what is drawn. The dot and icon held
  // by CellMarks are pointed at this device to read its tooltip.
  if (g.dot.contains(point)) {
    marks_->dot().setDevice(device);
    return marks_->dot().toolTip();
  }
  if (g.icon.contains(point)) {
    marks_->icon().setDevice(device);
    return marks_->icon().toolTip();
  }
  // Anywhere else in the cell: the Taildrop hint, or empty.
  return nameCellToolTip(device);
}

bool NameCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  if (!event || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const bn::Device* device = deviceAt(index);
  const QString text = device ? toolTipAt(*device, option.rect, event->pos()) : QString();
  // An empty text hides a tip still showing from another part of the cell; returning true marks
  // the event as handled either way.
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    // With the cell rectangle given, Qt hides the tip once the mouse leaves the cell.
    QToolTip::showText(event->globalPos(), text, view, option.rect);
  }
  return true;
}

} // namespace tdw::app
