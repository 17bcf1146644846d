#pragma once

// The API keys of one Headscale server: a table of the keys by prefix, a
// new key with a chosen lifetime whose full text is shown once (and can be
// adopted as the key this application stores for the server), and the
// expiry of a key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_page.h"
#include "tidewell/admin.h"

class QComboBox;
class QMenu;
class QPushButton;

namespace tdw::app {

class AdminTable;
class CopyBox;

class ApiKeysView final : public AdminPage {
  Q_OBJECT
 public:
  ApiKeysView(AppModel& model, std::string server_id, QWidget* parent = nullptr);

  void load() override;
  void create();
  // Stores `key` as this server's API key in the application.
  void adopt(const std::string& key);
  void fillContextMenu(QMenu& menu, const std::vector<std::uint64_t>& ids);

  const std::vector<bn::HsApiKey>& keys() const { return keys_; }
  const std::optional<std::string>& newKey() const { return new_key_; }
  QComboBox* lifetimePicker() const { return lifetime_; }
  AdminTable* table() const { return table_; }
  CopyBox* newKeyBox() const { return new_key_box_; }
  QPushButton* adoptButton() const { return adopt_; }
  QPushButton* hideButton() const { return hide_; }

 private:
  void setNewKey(std::optional<std::string> key);
  void showRows();
  void expire(const bn::HsApiKey& key);

  std::vector<bn::HsApiKey> keys_;
  std::optional<std::string> new_key_;
  QComboBox* lifetime_;
  QWidget* new_key_panel_;
  CopyBox* new_key_box_;
  QPushButton* adopt_;
  QPushButton* hide_;
  AdminTable* table_;
};

} // namespace tdw::app
