/*
 * Lists the server's API keys and creates and expires them. The toolbar sets the lifetime of a new
 * key; create sends the request, shows the returned key once in a panel above the table, and
 * reloads the list. From the panel the key can be adopted into the server's saved profile or
 * hidden, and both clear the stored key. The table's context menu offers to expire the key under
 * the pointer, after which changeDone reloads the page.
 */
#include "admin/api_keys_view.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "admin/admin_style.h"
#include "admin/admin_table.h"
#include "admin/admin_text.h"
#include "admin/copy_box.h"
#include "model/admin_ops.h"
#include "model/app_model.h"
#include "model/fmt.h"
#include "model/qt_text.h"
#include "model/server_ops.h"

namespace tdw::app {
namespace {

// Each entry pairs a label with a lifetime in days; the days become the picker's item data and are
// sent by create.
constexpr std::array<std::pair<const char*, std::uint32_t>, 4> kLifetimes = {{
    {"30 Tage", 30}, {"90 Tage", 90}, {"1 Jahr", 365}, {"2 Jahre", 730}}};
constexpr int kDefaultLifetime = 2; // one year

} // namespace

ApiKeysView::ApiKeysView(AppModel& model, std::string server_id, QWidget* parent)
    : AdminPage(model, std::move(server_id), QStringLiteral("API-Keys"), parent),
      lifetime_(new QComboBox(this)),
      new_key_panel_(new QWidget(this)),
      table_(new AdminTable({QStringLiteral("Präfix"), QStringLiteral("Erstellt"), QStringLiteral("Läuft ab"),
                             QStringLiteral("Zuletzt benutzt")},
                            this)) {
  auto* lifetime_label = new QLabel(QStringLiteral("Laufzeit"), this);
  lifetime_label->setContentsMargins(0, 0, 6, 0);
  for (const auto& [label, days] : kLifetimes) lifetime_->addItem(QString::fromUtf8(label), days);
  lifetime_->setCurrentIndex(kDefaultLifetime);
  lifetime_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  lifetime_->setAccessibleName(QStringLiteral("Laufzeit"));
  // The label and the picker go after the base page's spacer, so they sit at the trailing end
  // together with the actions added next.
  toolBar()->addWidget(lifetime_label);
  toolBar()->addWidget(lifetime_);
  connect(addToolAction(QStringLiteral("Neuer API-Key"), "plus"), &QAction::triggered, this, &ApiKeysView::create);
  connect(addToolAction(QStringLiteral("Neu laden"), "arrow.clockwise"), &QAction::triggered, this,
          &ApiKeysView::load);

  // The new key's box with its buttons, and a divider below it; shown while a new key is.
  auto* area = new QVBoxLayout(new_key_panel_);
  area->setContentsMargins(0, 0, 0, 0);
  area->setSpacing(0);
  auto* panel = new QVBoxLayout;
  panel->setContentsMargins(12, 12, 12, 12);
  panel->setSpacing(8);
  new_key_box_ = new CopyBox(model, QStringLiteral("Neuer API-Key – wird nur einmal angezeigt"), {}, new_key_panel_);
  panel->addWidget(new_key_box_);
  auto* buttons = new QHBoxLayout;
  adopt_ = new QPushButton(QStringLiteral("Für diesen Server in Tidewell verwenden"), new_key_panel_);
  hide_ = new QPushButton(QStringLiteral("Ausblenden"), new_key_panel_);
  buttons->addWidget(adopt_);
  buttons->addStretch(1);
  buttons->addWidget(hide_);
  panel->addLayout(buttons);
  area->addLayout(panel);
  auto* divider = new QFrame(new_key_panel_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  area->addWidget(divider);
  // Hidden until a key is created; after that, only setNewKey toggles it.
  new_key_panel_->hide();
  table_->fitColumnToContents(0);
  body()->addWidget(new_key_panel_);
  body()->addWidget(table_, 1);
  connect(adopt_, &QPushButton::clicked, this, [this] {
    if (new_key_) adopt(*new_key_);
  });
  connect(hide_, &QPushButton::clicked, this, [this] { setNewKey(std::nullopt); });
  connect(table_, &AdminTable::menuRequested, this, [this](const std::vector<std::uint64_t>& ids, QPoint at) {
    // ids is captured by reference, which holds because popUpContextMenu calls fill before it
    // returns, while the signal's argument still lives.
    popUpContextMenu(*this, at, [this, &ids](QMenu& menu) { fillContextMenu(menu, ids); });
  });
}

void ApiKeysView::setNewKey(std::optional<std::string> key) {
  new_key_ = std::move(key);
  // The box keeps its title; without a key its text is emptied, so the key does not stay in a
  // hidden widget.
  new_key_box_->setContent(new_key_box_->title(), new_key_ ? qs(*new_key_) : QString());
  new_key_panel_->setVisible(new_key_.has_value());
}

void ApiKeysView::showRows() {
  using Style = AdminTable::Style;
  std::vector<AdminTable::Row> rows;
  rows.reserve(keys_.size());
  for (const bn::HsApiKey& k : keys_) {
    // Expired keys show their expiration date in the error colour; all other dates use the
    // secondary style.
    rows.push_back({k.id,
                    {{qs(k.prefix), Style::Mono},
                     {admin::dateOrDash(k.created), Style::Secondary},
                     {admin::dateOrDash(k.expiration), Style::Secondary,
                      k.expired ? std::optional<QColor>(admin::errorColor()) : std::nullopt},
                     {fmt::ago(k.last_seen), Style::Secondary}}});
  }
  table_->setRows(rows);
}

void ApiKeysView::load() {
  admin_ops::apiKeys(model(), serverId(), [page = QPointer<ApiKeysView>(this)](auto keys) {
    // A failed load, or a page deleted in the meantime, leaves the current rows as they are.
    if (!keys || !page) return;
    page->keys_ = std::move(*keys);
    page->showRows();
  });
}

void ApiKeysView::create() {
  const auto days = lifetime_->currentData().toUInt();
  admin_ops::createApiKey(model(), serverId(), days, [page = QPointer<ApiKeysView>(this)](auto key) {
    if (!key || !page) return;
    // The key is shown before the list reloads; showRows never touches the panel, so the panel
    // stays open.
    page->setNewKey(std::move(*key));
    page->load();
  });
}

void ApiKeysView::adopt(const std::string& key) {
  const auto& servers = model().servers();
  const auto profile = std::find_if(servers.begin(), servers.end(),
                                    [this](const bn::ServerProfile& p) { return p.id == serverId(); });
  // Without a saved profile for this server there is nothing to update, and the panel stays open.
  if (profile == servers.end()) return;
  // When saving fails the key stays on screen, so it can still be copied.
  if (!server_ops::save(model(), *profile, key)) return;
  model().showToast("API-Key übernommen", false);
  setNewKey(std::nullopt);
}

void ApiKeysView::fillContextMenu(QMenu& menu, const std::vector<std::uint64_t>& ids) {
  // Only the first id is used; outside the rows the menu stays empty and is therefore not shown.
  if (ids.empty()) return;
  const auto found =
      std::find_if(keys_.begin(), keys_.end(), [&ids](const bn::HsApiKey& k) { return k.id == ids.front(); });
  if (found == keys_.end()) return;
  // Copied, so the action still has the key after a reload replaces keys_.
  const bn::HsApiKey key = *found;
  QAction* action = menu.addAction(QStringLiteral("Ablaufen lassen"));
  action->setEnabled(!key.expired);
  connect(action, &QAction::triggered, this, [this, key] { expire(key); });
}

void ApiKeysView::expire(const bn::HsApiKey& key) {
  // changeDone reloads this page only when the expiry worked and the page still exists.
  admin_ops::expireApiKey(model(), serverId(), key.id, key.prefix, "API-Key abgelaufen", changeDone(*this));
}

} // namespace tdw::app
