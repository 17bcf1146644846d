#pragma once

// The device table's "Name" cell: status dot, system icon, the name with a
// star for favourites and a mark for this computer, and a second line of
// facts (given name, group, server). It is also where files are dropped to
// send them to the device by Taildrop; while a drag with URLs hovers over
// it, it draws an accent border.

#include <QList>
#include <QRect>
#include <QStyledItemDelegate>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class CellMarks;

// The given name when it differs from the name, the group when set and not
// empty, and the server's name when the snapshot lists more than one
// server, joined with " · "; empty when none applies.
QString nameCellSubtitle(const AppModel& model, const bn::Device& device);
// The Taildrop hint for an online device that is not this computer, else empty.
QString nameCellToolTip(const bn::Device& device);
// Files dropped on the device's name: refused (false) when the device is
// offline or this computer. Otherwise each local file or folder is sent in
// list order, other URLs are passed over, and the drop is accepted.
bool dropOnDevice(AppModel& model, const bn::Device& device, const QList<QUrl>& urls);

// Where the parts of a name cell sit inside the cell.
struct NameCellGeometry {
  QRect dot;
  QRect icon;
  QRect text;
};
NameCellGeometry nameCellGeometry(const QRect& cell);

// How the room of the name line (after the star) is shared between the name
// and the mark for this computer, both in pixels: the mark shows whole or not
// at all, and it gives way before the name is cut below `keep` (or below its
// whole width when shorter); then the name has the whole room.
struct NameLineRoom {
  int name = 0;
  int mark = 0;
};
NameLineRoom nameLineRoom(int room, int name_width, int mark_width, int keep);

class NameCellDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit NameCellDelegate(AppModel& model, QObject* parent = nullptr);
  ~NameCellDelegate() override;

  // The device whose cell shows the drop border; none while no drag hovers.
  void setDropTarget(std::optional<std::string> key) { drop_target_ = std::move(key); }
  const std::optional<std::string>& dropTarget() const { return drop_target_; }

  // The height of a table row: two lines of text with their margins.
  static int rowHeight();

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The tooltip at a point of a device's cell: the dot's, the icon's, else the cell's.
  QString toolTipAt(const bn::Device& device, const QRect& cell, const QPoint& point) const;

 private:
  AppModel& model_;
  std::optional<std::string> drop_target_;
  std::unique_ptr<CellMarks> marks_;
};

} // namespace tdw::app
