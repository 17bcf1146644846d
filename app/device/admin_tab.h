#pragma once

// The inspector's "Verwaltung" tab: the device's node on its Headscale
// server: rename, tags, routes, key expiry, log out and delete. Every change
// is one Headscale operation; success shows a toast and refreshes with the
// API (queued behind a running refresh), failure shows the error. A started
// operation finishes (toast and refresh) even when the tab is gone.
//
// Route switches keep the list they sent until a refresh after the last of
// them shows the server's state, so quick switches never undo each other.
// Operations are counted: the tab is busy while any of them runs.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/admin_ops.h"
#include "tidewell/core_api.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class FormSection;

class AdminTab final : public QWidget {
  Q_OBJECT
 public:
  AdminTab(AppModel& model, const bn::Device& device, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  void rename();
  void saveTags();
  void setRoute(const std::string& route, bool on);
  void disableExpiry();
  void askExpire();
  void askDelete();

  bool busy() const { return busy_ > 0; }
  // The approved routes as the toggles show them.
  const std::vector<std::string>& shownRoutes() const;

  QLineEdit* nameField() const { return name_; }
  QLineEdit* tagsField() const { return tags_; }
  QPushButton* renameButton() const { return rename_button_; }
  QPushButton* tagsButton() const { return tags_button_; }
  QCheckBox* routeToggle(const std::string& route) const;
  QWidget* routesSection() const;
  QLabel* keyLabel() const { return key_label_; }
  QPushButton* disableExpiryButton() const { return disable_expiry_; }
  QPushButton* expireButton() const { return expire_; }
  QPushButton* deleteButton() const { return delete_; }
  // The confirmation on screen, if any.
  QMessageBox* confirmation() const { return confirmation_; }

 private:
  // Starts the change, handing it what follows; false when it could not start.
  using Operation = std::function<bool(admin_ops::Done)>;
  // Busy while it runs; queued refresh on success. `finished` runs at the
  // end, with whether the operation succeeded, while the tab lives.
  void run(const Operation& operation, std::function<void(bool)> finished = {});
  void confirm(const QString& title, const QString& message, const QString& action, std::function<void()> then);
  void updateControls();
  void rebuildRoutes();

  AppModel& model_;
  bn::Device device_;
  int busy_ = 0;
  int route_operations_ = 0;
  std::optional<std::vector<std::string>> pending_routes_;  // sent, not yet seen in a snapshot
  std::optional<std::vector<std::string>> accepted_routes_; // the last list the server took

  QLineEdit* name_;
  QPushButton* rename_button_;
  QLineEdit* tags_;
  QPushButton* tags_button_;
  FormSection* routes_ = nullptr;
  std::vector<std::string> route_list_;
  std::map<std::string, QCheckBox*> toggles_;
  QLabel* key_label_;
  QWidget* disable_expiry_row_ = nullptr;
  QPushButton* disable_expiry_;
  QPushButton* expire_;
  QPushButton* delete_;
  QPointer<QMessageBox> confirmation_;
  QVBoxLayout* column_;
};

} // namespace tdw::app
