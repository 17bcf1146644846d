#pragma once

// The main window's first column: the filters of the device list. An
// overview section (all devices, online, favourites), then one section per
// server with its devices row and collapsible groups of tags, users and,
// with an API key, the administration pages; each counted row shows its
// count. Clicking a row sets the model's sidebar choice, and a choice made
// elsewhere moves the highlight. Every snapshot updates the list in place:
// open groups stay open, the highlight and the scroll position stay; a
// group that goes away starts closed when it comes back. The local
// client's status sits below the list.

#include <QTreeWidget>
#include <QWidget>
#include <optional>

#include "model/view_state.h"

namespace tdw::app {

class AppModel;
class ServerHeader;
class SidebarFooter;
struct SidebarGroup;
struct SidebarRow;
struct SidebarSection;

class SidebarView final : public QWidget {
  Q_OBJECT
 public:
  explicit SidebarView(AppModel& model, QWidget* parent = nullptr);

  QTreeWidget* tree() const { return tree_; }
  SidebarFooter* footer() const { return footer_; }
  // The row that carries the item, none when no row does.
  QTreeWidgetItem* rowFor(const SidebarItem& item) const;
  // The header of a server's section.
  ServerHeader* serverHeader(const std::string& server_id) const;

  // Item data: the count of a counted row (int), absent on other items.
  static constexpr int kCountRole = Qt::UserRole + 1;

 private:
  class Item;
  class Delegate;

  void rebuild();
  void updateSection(QTreeWidgetItem& item, const SidebarSection& section);
  void updateGroup(QTreeWidgetItem& item, const SidebarGroup& group);
  void updateRow(QTreeWidgetItem& item, const SidebarRow& row);
  void showSelection(bool reveal);
  void takeUserSelection();

  AppModel& model_;
  QTreeWidget* tree_;
  SidebarFooter* footer_;
  bool syncing_ = false;
};

} // namespace tdw::app
