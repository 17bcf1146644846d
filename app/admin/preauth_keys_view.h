#pragma once

// The pre-auth keys ("Auth-Keys") of one Headscale server: a table that
// hides expired and used-up keys unless asked, a context menu that copies a
// key or its Linux install command (only for keys listed in full), expires
// or deletes it, and the sheets that add a device and register a waiting
// one.

#include <QPointer>
#include <cstdint>
#include <vector>

#include "admin/add_device_sheet.h"
#include "admin/admin_page.h"
#include "admin/register_node_sheet.h"
#include "tidewell/admin.h"

class QAction;
class QMenu;

namespace tdw::app {

class AdminTable;
class CenteredOverlay;

class PreAuthKeysView final : public AdminPage {
  Q_OBJECT
 public:
  PreAuthKeysView(AppModel& model, std::string server_id, QWidget* parent = nullptr);

  void load() override;

  // The entries for the rows with `ids`, looked up in all loaded keys.
  void fillContextMenu(QMenu& menu, const std::vector<std::uint64_t>& ids);
  void openAddDevice();
  void openRegister();
  void setShowExpired(bool show);

  const std::vector<bn::HsPreAuthKey>& keys() const { return keys_; }
  bool isLoading() const { return loading_; }
  bool isEmptyStateShown() const;
  AdminTable* table() const { return table_; }
  AddDeviceSheet* addDeviceSheet() const { return add_sheet_; }
  RegisterNodeSheet* registerSheet() const { return register_sheet_; }

 private:
  void updateView();
  void copyJoinCommand(const bn::HsPreAuthKey& key);
  void expire(const bn::HsPreAuthKey& key);
  void remove(const bn::HsPreAuthKey& key);

  std::vector<bn::HsPreAuthKey> keys_;
  bool loading_ = true;
  bool show_expired_ = false;
  QAction* show_expired_action_;
  AdminTable* table_;
  CenteredOverlay* busy_;
  CenteredOverlay* empty_;
  QPointer<AddDeviceSheet> add_sheet_;
  QPointer<RegisterNodeSheet> register_sheet_;
};

} // namespace tdw::app
