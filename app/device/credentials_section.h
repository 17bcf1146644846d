#pragma once

// The device's own credentials for one kind of connection (SSH, VNC, RDP,
// Web): user name and password kept in the keyring, and where a credential
// would otherwise come from (a tag, the user or the server). A keyring that
// cannot be read is shown as such, and saving over it asks first.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <string>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class FormSection;
class SegmentedControl;

class CredentialsSection final : public QWidget {
  Q_OBJECT
 public:
  CredentialsSection(AppModel& model, const bn::Device& device, QWidget* parent = nullptr);

  // Reads the stored credential of the chosen kind and looks for an inherited one.
  void load();
  void save();
  void remove();

  bn::ConnectKind kind() const { return kind_; }
  void setKind(bn::ConnectKind kind);
  bool stored() const { return stored_; }
  bool revealed() const { return reveal_; }
  const std::optional<bn::ResolvedCredential>& inherited() const { return inherited_; }
  const std::optional<std::string>& readError() const { return read_error_; }

  QLineEdit* userField() const { return user_; }
  QLineEdit* passwordField() const { return password_; }
  QToolButton* revealButton() const { return reveal_button_; }
  QPushButton* saveButton() const { return save_button_; }
  QPushButton* removeButton() const { return remove_button_; }
  QWidget* statusWidget() const { return status_; }
  SegmentedControl* kindPicker() const { return picker_; }

  // The placeholder of the user field and the status line, as the rules give them.
  QString userPrompt() const;
  QString statusText() const;

 private:
  void refresh();
  void storeNow();

  AppModel& model_;
  const std::string key_;
  bn::ConnectKind kind_ = bn::ConnectKind::Ssh;
  bool reveal_ = false;
  bool stored_ = false;
  std::optional<bn::ResolvedCredential> inherited_;
  std::optional<std::string> read_error_;

  SegmentedControl* picker_;
  QLineEdit* user_;
  QLineEdit* password_;
  QToolButton* reveal_button_;
  QWidget* status_;
  QPushButton* remove_button_;
  QPushButton* save_button_;
};

} // namespace tdw::app
