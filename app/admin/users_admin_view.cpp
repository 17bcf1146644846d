/*
 * Shows one server's users in a table and runs the create, rename and delete actions on them. load
 * asks admin_ops for the users, and its reply replaces users_ and redraws the rows. Each model
 * snapshot redraws the rows again for the device counts. The context menu acts on the first
 * selected id only. Each dialog is held in a QPointer that turns null when the dialog is deleted,
 * so at most one of each kind is open at a time.
 */
#include "admin/users_admin_view.h"

#include <QAction>
#include <algorithm>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/admin_table.h"
#include "admin/admin_text.h"
#include "admin/centered_overlay.h"
#include "admin/create_user_sheet.h"
#include "admin/text_prompt_sheet.h"
#include "model/admin_ops.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {

UsersAdminView::UsersAdminView(AppModel& model, std::string server_id, QWidget* parent)
    : AdminPage(model, std::move(server_id), QStringLiteral("Benutzer"), parent),
      table_(new AdminTable({QStringLiteral("Name"), QStringLiteral("Anzeigename"), QStringLiteral("E-Mail"),
                             QStringLiteral("Geräte"), QStringLiteral("Quelle"), QStringLiteral("Erstellt")},
                            this)),
      busy_(new CenteredOverlay(makeBusyIndicator(), table_)) {
  connect(addToolAction(QStringLiteral("Benutzer anlegen"), "person.badge.plus"), &QAction::triggered, this,
          &UsersAdminView::openCreate);
  connect(addToolAction(QStringLiteral("Neu laden"), "arrow.clockwise"), &QAction::triggered, this,
          &UsersAdminView::load);
  // Columns 3 and 4 are "Geräte" and "Quelle".
  table_->setFixedColumnWidth(3, 60);
  table_->setFixedColumnWidth(4, 70);
  body()->addWidget(table_);
  connect(table_, &AdminTable::menuRequested, this, [this](const std::vector<std::uint64_t>& ids, QPoint at) {
    popUpContextMenu(*this, at, [this, &ids](QMenu& menu) { fillContextMenu(menu, ids); });
  });
  // The device counts follow every snapshot; nothing else changes.
  connect(&model, &AppModel::snapshotChanged, this, &UsersAdminView::showRows);
  // The overlay shows until the first load answers, since users_ is still empty.
  setLoading(true);
}

void UsersAdminView::setLoading(bool loading) {
  loading_ = loading;
  // The overlay only shows while no rows are there yet; a reload over shown rows keeps the table
  // visible.
  busy_->setVisible(loading_ && users_.empty());
}

int UsersAdminView::deviceCount(std::uint64_t user_id) const {
  const auto& snapshot = model().snapshot();
  // Without a snapshot, every user shows 0.
  if (!snapshot) return 0;
  int count = 0;
  for (const bn::Device& d : snapshot->devices) {
    // Devices of other servers and devices without a user are not counted, so user ids are only
    // compared within this server.
    if (d.server_id == serverId() && d.user_id && *d.user_id == user_id) ++count;
  }
  return count;
}

void UsersAdminView::showRows() {
  using Style = AdminTable::Style;
  std::vector<AdminTable::Row> rows;
  rows.reserve(users_.size());
  for (const bn::HsUser& u : users_) {
    rows.push_back({u.id,
                    {{qs(u.name), Style::Medium},
                     {qs(u.display_name), Style::Secondary},
                     {qs(u.email), Style::Secondary},
                     {QString::number(deviceCount(u.id))},
                     {u.provider.empty() ? QStringLiteral("lokal") : qs(u.provider), Style::Secondary},
                     {admin::dateOrDash(u.created), Style::Secondary}}});
  }
  table_->setRows(rows);
}

void UsersAdminView::load() {
  // The reply may come after the view is gone; the QPointer then drops it.
  const bool asked = admin_ops::users(model(), serverId(), [page = QPointer<UsersAdminView>(this)](auto users) {
    if (!page) return;
    // After a failed reply the old users and rows stay, and the loading state still ends.
    if (users) {
      page->users_ = std::move(*users);
      page->showRows();
    }
    page->setLoading(false);
  });
  // The loading state is set only when a request actually went out.
  if (asked) setLoading(true);
}

void UsersAdminView::fillContextMenu(QMenu& menu, const std::vector<std::uint64_t>& ids) {
  if (ids.empty()) return;
  // Only the first selected id is used; the other ids are ignored.
  const auto found = std::find_if(users_.begin(), users_.end(),
                                  [&ids](const bn::HsUser& u) { return u.id == ids.front(); });
  if (found == users_.end()) return;
  // The user is copied so that the menu actions do not depend on an element of users_, which a
  // reload replaces.
  const bn::HsUser user = *found;
  connect(menu.addAction(QStringLiteral("Umbenennen …")), &QAction::triggered, this,
          [this, user] { openRename(user); });
  connect(menu.addAction(QStringLiteral("Löschen …")), &QAction::triggered, this,
          [this, user] { openDelete(user); });
}

void UsersAdminView::openCreate() {
  if (create_sheet_) return;
  // A finished creation reloads the list, as long as the view still exists.
  create_sheet_ = new CreateUserSheet(model(), serverId(), [page = QPointer<UsersAdminView>(this)] {
    if (page) page->load();
  }, this);
  create_sheet_->show();
}

void UsersAdminView::openRename(const bn::HsUser& user) {
  if (rename_sheet_) return;
  rename_sheet_ = new TextPromptSheet(
      QStringLiteral("Benutzer umbenennen"), QStringLiteral("Neuer Name"), qs(user.name),
      QStringLiteral("Umbenennen"), [this, id = user.id](const QString& name) { rename(id, name); }, this);
  rename_sheet_->show();
}

void UsersAdminView::openDelete(const bn::HsUser& user) {
  if (delete_dialog_) return;
  auto* dialog = new QMessageBox(this);
  // Deleting on close clears delete_dialog_ through its QPointer, which allows a new dialog later.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setIcon(QMessageBox::Warning);
  dialog->setTextFormat(Qt::PlainText);
  dialog->setText(QStringLiteral("Benutzer „") + qs(user.name) + QStringLiteral("“ löschen?"));
  dialog->setInformativeText(QStringLiteral("Das geht nur, wenn dem Benutzer keine Geräte mehr gehören."));
  QPushButton* confirm = dialog->addButton(QStringLiteral("Löschen"), QMessageBox::DestructiveRole);
  dialog->addButton(QMessageBox::Cancel);
  // Cancel is the default, so Return does not delete.
  dialog->setDefaultButton(QMessageBox::Cancel);
  // Only the Löschen button leads to the deletion; Cancel just closes the dialog.
  connect(confirm, &QPushButton::clicked, this, [this, id = user.id] { remove(id); });
  delete_dialog_ = dialog;
  dialog->show();
}

void UsersAdminView::rename(std::uint64_t user_id, const QString& name) {
  admin_ops::renameUser(model(), serverId(), user_id, utf8(name), "Umbenannt", changeDone(*this));
}

void UsersAdminView::remove(std::uint64_t user_id) {
  admin_ops::deleteUser(model(), serverId(), user_id, "Benutzer gelöscht", changeDone(*this, true));
}

} // namespace tdw::app
