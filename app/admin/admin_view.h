#pragma once

// The administration area of one Headscale server in the main window's
// detail pane. It follows the model's sidebar choice: for an
// administration item it shows the page of the item's section for its
// server. The page keeps all its state (loaded list, selection, open sheets
// and dialogs, unsaved text) while the identity "{serverId}-{section}"
// stays the same, and is replaced by a fresh one when it changes; leaving
// the administration items drops it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "model/view_state.h"

class QVBoxLayout;

namespace tdw::app {

class AdminPage;
class AppModel;

class AdminView final : public QWidget {
  Q_OBJECT
 public:
  AdminView(AppModel& model, QWidget* parent = nullptr);

  // The page's fixed title ("Benutzer", "Auth-Keys", "ACL-Policy",
  // "API-Keys"), empty without a page.
  QString title() const;
  // The server's display name, empty without a page.
  QString subtitle() const;
  // "{serverId}-{section}" of the page shown.
  const std::optional<std::string>& identity() const { return identity_; }
  AdminPage* page() const { return page_; }

 signals:
  // The title or the subtitle changed.
  void titleChanged();

 private:
  void follow();
  void updateSubtitle();

  AppModel& model_;
  QVBoxLayout* layout_;
  QPointer<AdminPage> page_;
  std::optional<std::string> identity_;
  QString subtitle_;
};

// The page of an administration section for a server.
AdminPage* makeAdminPage(AdminSection section, AppModel& model, const std::string& server_id,
                         QWidget* parent = nullptr);

} // namespace tdw::app
