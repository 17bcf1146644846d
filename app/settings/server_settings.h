#pragma once

// The "Server" pane: the stored Headscale server profiles on the left, the
// editor of one profile on the right (name, server URL, Headplane URL, API
// key), saving, deleting after a confirmation, and a connection test of
// what the editor holds. Below, when the local tailscale client has login
// profiles, it lists them and switches to another one.
//
// An http URL to a host outside the tailnet and this computer shows a
// warning under the URL: the API key would travel in the clear.
//
// A stored API key is never read back: the key field starts empty, and
// saving passes no key (keep it), the typed key (store it), or for
// "API-Key entfernen" an empty key (remove it).

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/settings.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tdw::app {

class AppModel;
class LocalProfilesBox;
class ServerList;

class ServerSettings final : public QWidget {
  Q_OBJECT
 public:
  explicit ServerSettings(AppModel& model, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void select(const std::optional<std::string>& id);
  void load();
  void newServer();
  void save(bool remove_key);
  void confirmDelete();
  void deleteSelected();
  void test();
  void loadProfiles();
  void switchProfile(const bindings::LocalProfile& profile);
  void showDraft();
  void showTestResult();
  void showCleartextWarning();
  void showProfiles();

  AppModel& model_;
  std::optional<std::string> selection_;
  std::optional<bindings::ServerProfile> draft_;
  std::optional<bindings::ServerTestResult> test_result_;
  bool testing_ = false;
  unsigned draft_generation_ = 0;
  std::vector<bindings::LocalProfile> profiles_;

  ServerList* list_;
  QStackedWidget* editor_;
  QLineEdit* name_;
  QLineEdit* url_;
  QLineEdit* headplane_;
  QLineEdit* api_key_;
  QLabel* cleartext_;
  QFormLayout* form_;
  QWidget* result_row_;
  QLabel* result_icon_;
  QLabel* result_text_;
  QPushButton* remove_key_;
  QStackedWidget* test_slot_;
  QPushButton* test_;
  QPushButton* save_;
  LocalProfilesBox* profiles_box_;
  QPointer<QMessageBox> confirmation_;
};

} // namespace tdw::app
