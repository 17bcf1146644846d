/*
 * Maps a sidebar choice to one administration page and keeps that page while the choice names the
 * same server and section. follow runs on every sidebar change, builds the identity string, and
 * replaces the page only when that identity changes or the page is gone. updateSubtitle reacts to
 * changes of the snapshot and the server list. Both emit titleChanged so the window can update its
 * title.
 */
#include "admin/admin_view.h"

#include <QVBoxLayout>

#include "admin/api_keys_view.h"
#include "admin/policy_view.h"
#include "admin/preauth_keys_view.h"
#include "admin/users_admin_view.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {

AdminPage* makeAdminPage(AdminSection section, AppModel& model, const std::string& server_id, QWidget* parent) {
  switch (section) {
  case AdminSection::Users: return new UsersAdminView(model, server_id, parent);
  case AdminSection::Keys: return new PreAuthKeysView(model, server_id, parent);
  case AdminSection::Policy: return new PolicyView(model, server_id, parent);
  case AdminSection::ApiKeys: return new ApiKeysView(model, server_id, parent);
  }
  // Reached only for a value outside the enum's listed sections.
  return new UsersAdminView(model, server_id, parent);
}

AdminView::AdminView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  connect(&model_, &AppModel::sidebarChanged, this, &AdminView::follow);
  // The subtitle is the server's name in the current snapshot, else its profile's.
  connect(&model_, &AppModel::snapshotChanged, this, &AdminView::updateSubtitle);
  connect(&model_, &AppModel::serversChanged, this, &AdminView::updateSubtitle);
  follow();
}

QString AdminView::title() const { return page_ ? page_->title() : QString(); }
QString AdminView::subtitle() const { return subtitle_; }

void AdminView::follow() {
  std::optional<sidebar::Admin> item;
  if (const auto& choice = model_.sidebar()) {
    if (const auto* admin = std::get_if<sidebar::Admin>(&*choice)) item = *admin;
  }
  std::optional<std::string> identity;
  if (item) identity = item->server_id + "-" + std::string(rawValue(item->section));
  // The page is kept when the identity is unchanged and the page still exists; with no identity
  // before or after, nothing happens. A page that was deleted elsewhere is rebuilt.
  if (identity == identity_ && (page_ || !identity)) return;

  // A new identity drops the old page with its sheets and dialogs.
  delete page_.data();
  identity_ = identity;
  if (item) {
    page_ = makeAdminPage(item->section, model_, item->server_id, this);
    layout_->addWidget(page_);
    page_->show(); // at once: a page shown loads
  }
  subtitle_ = item ? qs(model_.serverName(item->server_id)) : QString();
  emit titleChanged();
}

void AdminView::updateSubtitle() {
  if (!page_) return;
  const QString subtitle = qs(model_.serverName(page_->serverId()));
  if (subtitle == subtitle_) return;
  subtitle_ = subtitle;
  emit titleChanged();
}

} // namespace tdw::app
