/*
 * Lists a server's pre-auth keys in a table and acts on them. keys_ holds the last list fetched.
 * updateView rebuilds every row from it, filtered by the show-expired toggle, and then chooses
 * between the busy overlay, the empty-state overlay and neither. Loads, expiries and deletions go
 * through admin_ops. Context-menu entries act on the first selected key. Opening the add-device or
 * register sheet does nothing while its member still points at a sheet.
 */
#include "admin/preauth_keys_view.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "admin/add_device_sheet.h"
#include "admin/admin_style.h"
#include "admin/admin_table.h"
#include "admin/admin_text.h"
#include "admin/centered_overlay.h"
#include "admin/register_node_sheet.h"
#include "model/admin_ops.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/colors.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {
namespace {

// "Keine aktiven Auth-Keys" with its explanation and a button.
QWidget* makeEmptyState(const std::function<void()>& add) {
  // Built without a parent; CenteredOverlay reparents it onto the table.
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(8);
  auto* image = new QLabel(box);
  image->setPixmap(style::tintedSymbol("key", 40, style::secondary(image->palette()), image->devicePixelRatioF()));
  image->setAlignment(Qt::AlignCenter);
  auto* title = new QLabel(QStringLiteral("Keine aktiven Auth-Keys"), box);
  title->setTextFormat(Qt::PlainText);
  title->setFont(admin::headingFont());
  title->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QStringLiteral("Mit einem Auth-Key meldet sich ein neuer Rechner ohne Login direkt "
                                         "bei deinem Headscale an."),
                          box);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  // A fixed width makes the explanation wrap at a steady line length instead of stretching across
  // the table.
  text->setFixedWidth(320);
  style::setTextColor(*text, style::secondary(text->palette()));
  auto* button = new QPushButton(QStringLiteral("Gerät hinzufügen …"), box);
  // The box is the connection's context, so the connection ends when the box is destroyed.
  QObject::connect(button, &QPushButton::clicked, box, add);
  layout->addWidget(image);
  layout->addWidget(title);
  layout->addWidget(text, 0, Qt::AlignHCenter);
  layout->addWidget(button, 0, Qt::AlignHCenter);
  return box;
}

} // namespace

// Both overlays take table_ as their host, so table_ has to be constructed before busy_ and
// empty_.
PreAuthKeysView::PreAuthKeysView(AppModel& model, std::string server_id, QWidget* parent)
    : AdminPage(model, std::move(server_id), QStringLiteral("Auth-Keys"), parent),
      table_(new AdminTable({QStringLiteral("Key"), QStringLiteral("Benutzer"), QStringLiteral("Tags"),
                             QStringLiteral("Typ"), QStringLiteral("Status"), QStringLiteral("Läuft ab")},
                            this)),
      busy_(new CenteredOverlay(makeBusyIndicator(), table_)),
      empty_(new CenteredOverlay(makeEmptyState([this] { openAddDevice(); }), table_)) {
  show_expired_action_ = addToolAction(QStringLiteral("Abgelaufene zeigen"), "clock.arrow.circlepath",
                                       QStringLiteral("Abgelaufene und verbrauchte Keys zeigen"));
  show_expired_action_->setCheckable(true);
  connect(show_expired_action_, &QAction::toggled, this, &PreAuthKeysView::setShowExpired);
  connect(addToolAction(QStringLiteral("Registrieren"), "checkmark.seal",
                        QStringLiteral("Wartendes Gerät per Registrierungs-Link freischalten")),
          &QAction::triggered, this, &PreAuthKeysView::openRegister);
  connect(addToolAction(QStringLiteral("Gerät hinzufügen"), "plus",
                        QStringLiteral("Auth-Key für ein neues Gerät erstellen")),
          &QAction::triggered, this, &PreAuthKeysView::openAddDevice);
  connect(addToolAction(QStringLiteral("Neu laden"), "arrow.clockwise"), &QAction::triggered, this,
          &PreAuthKeysView::load);

  table_->header()->setMinimumSectionSize(60);
  table_->header()->resizeSection(0, 170);
  // At least as wide as the longest status, in whatever font the desktop uses.
  table_->setFixedColumnWidth(
      4, std::max(90, table_->fontMetrics().horizontalAdvance(QStringLiteral("aktiv, benutzt")) + 20));
  body()->addWidget(table_);
  connect(table_, &AdminTable::menuRequested, this, [this](const std::vector<std::uint64_t>& ids, QPoint at) {
    popUpContextMenu(*this, at, [this, &ids](QMenu& menu) { fillContextMenu(menu, ids); });
  });
  updateView();
}

void PreAuthKeysView::setShowExpired(bool show) {
  show_expired_ = show;
  // setChecked emits toggled, which calls setShowExpired again. That second call finds the check
  // already matching and stops, after one extra updateView.
  if (show_expired_action_->isChecked() != show) show_expired_action_->setChecked(show);
  updateView();
}

bool PreAuthKeysView::isEmptyStateShown() const { return empty_->isVisible(); }

void PreAuthKeysView::updateView() {
  using Style = AdminTable::Style;
  std::vector<AdminTable::Row> rows;
  for (const bn::HsPreAuthKey& k : keys_) {
    // Rows hidden by the filter are skipped here, so the table, and the empty test below, see only
    // the listed keys.
    if (!admin::isListed(k, show_expired_)) continue;
    QStringList tags;
    for (const std::string& tag : k.acl_tags) tags << qs(tag);
    const admin::KeyStatus status = admin::keyStatus(k);
    rows.push_back({k.id,
                    {{admin::abbreviatedKey(qs(k.key)), Style::Mono},
                     {k.user ? qs(*k.user) : QStringLiteral("–")},
                     {tags.join(QStringLiteral(", ")), Style::Secondary},
                     {admin::keyType(k), Style::Secondary},
                     {status.text, Style::Secondary,
                      status.active ? std::optional<QColor>(colors::online()) : std::nullopt},
                     {admin::dateOrDash(k.expiration), Style::Secondary}}});
  }
  table_->setRows(rows);
  // The busy overlay shows only on a load with no keys yet. A reload keeps the old rows visible
  // without an indicator.
  busy_->setVisible(loading_ && keys_.empty());
  // Shown whenever no row is listed and the busy overlay is hidden. This includes a list of only
  // expired keys while "Abgelaufene zeigen" is off.
  empty_->setVisible(!busy_->isVisible() && rows.empty());
}

void PreAuthKeysView::load() {
  const bool asked =
      admin_ops::preAuthKeys(model(), serverId(), [page = QPointer<PreAuthKeysView>(this)](auto keys) {
        if (!page) return;
        // A failed fetch (empty result) keeps the previous keys. loading_ still ends, so the busy
        // overlay goes away.
        if (keys) page->keys_ = std::move(*keys);
        page->loading_ = false;
        page->updateView();
      });
  // When no request was sent, loading_ and the view are left as they are.
  if (!asked) return;
  loading_ = true;
  updateView();
}

void PreAuthKeysView::fillContextMenu(QMenu& menu, const std::vector<std::uint64_t>& ids) {
  // Only the first id is used: with several rows selected, the menu acts on the first one.
  if (ids.empty()) return;
  const auto found = std::find_if(keys_.begin(), keys_.end(),
                                  [&ids](const bn::HsPreAuthKey& k) { return k.id == ids.front(); });
  if (found == keys_.end()) return;
  // Copied by value, so each menu lambda keeps its own key even if a later load replaces keys_
  // before an entry is chosen.
  const bn::HsPreAuthKey key = *found;
  // A masked key (as Headscale 0.28 and newer list them) would copy a text
  // that joins nothing: only keys listed in full offer the copy entries.
  if (!admin::isMaskedKey(key.key)) {
    connect(menu.addAction(QStringLiteral("Key kopieren")), &QAction::triggered, this,
            [this, text = key.key] { model().copy(text, "Auth-Key"); });
    connect(menu.addAction(QStringLiteral("Installationsbefehl kopieren (Linux)")), &QAction::triggered, this,
            [this, key] { copyJoinCommand(key); });
    menu.addSeparator();
  }
  QAction* expire_action = menu.addAction(QStringLiteral("Ablaufen lassen"));
  // For a key already expired, the entry stays in the menu but is disabled.
  expire_action->setEnabled(!key.expired);
  connect(expire_action, &QAction::triggered, this, [this, key] { expire(key); });
  connect(menu.addAction(QStringLiteral("Löschen")), &QAction::triggered, this, [this, key] { remove(key); });
}

void PreAuthKeysView::copyJoinCommand(const bn::HsPreAuthKey& key) {
  admin_ops::copyJoinCommand(model(), serverId(), key.key);
}

void PreAuthKeysView::expire(const bn::HsPreAuthKey& key) {
  admin_ops::expirePreAuthKey(model(), serverId(), key.id, "Key abgelaufen", changeDone(*this));
}

void PreAuthKeysView::remove(const bn::HsPreAuthKey& key) {
  admin_ops::deletePreAuthKey(model(), serverId(), key.id, "Key gelöscht", changeDone(*this));
}

void PreAuthKeysView::openAddDevice() {
  // A second request while the sheet is still referenced does nothing.
  if (add_sheet_) return;
  // The done callback reloads through a QPointer, because the page may be gone by the time the
  // sheet finishes.
  add_sheet_ = new AddDeviceSheet(model(), serverId(), [page = QPointer<PreAuthKeysView>(this)] {
    if (page) page->load();
  }, this);
  add_sheet_->show();
}

void PreAuthKeysView::openRegister() {
  if (register_sheet_) return;
  register_sheet_ = new RegisterNodeSheet(model(), serverId(), this);
  register_sheet_->show();
}

} // namespace tdw::app
