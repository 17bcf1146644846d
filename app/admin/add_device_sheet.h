#pragma once

// The sheet that adds a device to a Headscale server. Its form takes the
// owner (or none, then at least one tag), the tags (prefilled with the tag
// most of the server's devices carry), the validity and the two flags, and
// creates one pre-auth key; its result shows the new key and the commands
// that join a Linux, Windows or macOS machine with it, or the bare
// `tailscale up`, each ready to copy. `done` runs once, when a key and its
// commands exist, even when the sheet was closed in the meantime.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/admin.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QVBoxLayout;

namespace tdw::app {

class AppModel;
class CopyBox;
namespace bn = tdw::bindings;

class AddDeviceSheet final : public QDialog {
  Q_OBJECT
 public:
  AddDeviceSheet(AppModel& model, std::string server_id, std::function<void()> done, QWidget* parent);

  // ---- the form
  QComboBox* ownerPicker() const { return owner_; }
  QLineEdit* tagsField() const { return tags_; }
  QComboBox* validityPicker() const { return validity_; }
  QCheckBox* reusableToggle() const { return reusable_; }
  QCheckBox* ephemeralToggle() const { return ephemeral_; }
  QPushButton* createButton() const { return create_; }
  bool isWarningShown() const;
  bool isBusy() const { return busy_; }
  // ---- the result (null until a key exists)
  const std::optional<bn::HsPreAuthKey>& created() const { return created_; }
  QTabBar* platformPicker() const { return platforms_; }
  CopyBox* keyBox() const { return key_box_; }
  CopyBox* commandBox() const { return command_box_; }
  QLabel* windowsHint() const { return windows_hint_; }
  QLabel* validityLine() const { return validity_line_; }
  QLabel* heading() const { return heading_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void prepare();
  void setUsers(std::vector<bn::HsUser> users);
  void suggestTag();
  void updateForm();
  void create();
  void setBusy(bool busy);
  void showResult(const bn::HsPreAuthKey& key, const bn::JoinCommands& commands);
  void showPlatform(int platform);

  AppModel& model_;
  const std::string server_id_;
  std::function<void()> done_;
  bool prepared_ = false;
  bool busy_ = false;
  std::optional<bn::HsPreAuthKey> created_;
  std::optional<bn::JoinCommands> commands_;

  QVBoxLayout* layout_;
  QLabel* heading_;
  QWidget* form_;
  QComboBox* owner_;
  QLineEdit* tags_;
  QComboBox* validity_;
  QCheckBox* reusable_;
  QCheckBox* ephemeral_;
  QWidget* warning_;
  QPushButton* create_;
  QTabBar* platforms_ = nullptr;
  CopyBox* key_box_ = nullptr;
  CopyBox* command_box_ = nullptr;
  QLabel* windows_hint_ = nullptr;
  QLabel* validity_line_ = nullptr;
};

} // namespace tdw::app
