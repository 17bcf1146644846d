#pragma once

// The inspector's "Zugang" tab: the device's own credentials, its
// connection overrides (default action, SSH user, SSH/VNC/RDP ports, edited
// in the inspector's draft) and the two SSH actions.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class CredentialsSection;
class MetaDraft;

class AccessTab final : public QWidget {
  Q_OBJECT
 public:
  AccessTab(AppModel& model, const bn::Device& device, MetaDraft& draft, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  CredentialsSection* credentials() const { return credentials_; }
  QComboBox* defaultActionPicker() const { return default_action_; }
  QLineEdit* sshUserField() const { return ssh_user_; }
  QLineEdit* portField(bn::ConnectKind kind) const;
  QPushButton* copyKeyButton() const { return copy_key_; }
  QPushButton* copyCommandButton() const { return copy_command_; }

 private:
  QLineEdit* addPortField(class FormSection& section, const QString& title, const QString& standard,
                          std::optional<std::uint16_t> bn::DeviceMeta::*field);
  void updateGlobalEntry();

  AppModel& model_;
  bn::Device device_;
  MetaDraft& draft_;
  CredentialsSection* credentials_;
  QComboBox* default_action_ = nullptr;
  QLineEdit* ssh_user_ = nullptr;
  QLineEdit* ssh_port_ = nullptr;
  QLineEdit* vnc_port_ = nullptr;
  QLineEdit* rdp_port_ = nullptr;
  QPushButton* copy_key_ = nullptr;
  QPushButton* copy_command_ = nullptr;
};

} // namespace tdw::app
