#pragma once

// The "Zugangsdaten" pane: the default credentials stored for a tag, a user
// or a whole server (never those of single devices), deleting them, and the
// form that adds one. Passwords never come back from the core: the table
// shows user names only.

#include <QStringList>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "tidewell/settings.h"

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tdw::app {

class AppModel;

// The "Gilt für" text of a scope: "Tag …", "Benutzer …", "Server-Standard".
QString credentialScopeText(const bindings::CredentialScope& scope);
// The "Art" text of a kind: "SSH", "VNC", "Remotedesktop", "Web"; sftp reads "SSH".
QString credentialKindText(bindings::ConnectKind kind);

class CredentialSettings final : public QWidget {
  Q_OBJECT
 public:
  // The scopes of the form, in the order of "Gilt für".
  enum ScopeKind { TagScope = 0, UserScope = 1, ServerScope = 2 };

  explicit CredentialSettings(AppModel& model, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void reload();
  void showEntries();
  void showServers();
  void showTargets();
  void updateAddButton();
  void scopeKindChosen(int kind);
  void serverChosen(int index);
  std::vector<std::string> targetNames() const;
  void add();
  void remove(const bindings::CredentialEntry& entry);

  AppModel& model_;
  std::vector<bindings::CredentialEntry> entries_;
  std::vector<std::pair<bindings::CredentialEntry, QStringList>> shown_rows_;
  int scope_kind_ = TagScope;
  std::string server_id_;
  std::string target_;

  QTableWidget* table_;
  QLabel* empty_;
  QFormLayout* form_;
  QButtonGroup* scope_buttons_;
  QComboBox* server_;
  QComboBox* target_picker_;
  QComboBox* kind_;
  QLineEdit* username_;
  QLineEdit* password_;
  QPushButton* add_;
};

} // namespace tdw::app
