/*
 * Manages default credentials that apply to a tag, a user or a whole server, with a read-only
 * table of stored entries and a form to add new ones. The form's state is held in server_id_,
 * scope_kind_ and target_. The pickers are rebuilt from the model's snapshot, and updateAddButton
 * enables "Hinzufügen" only when the state is complete. entries_ is loaded from credential_ops on
 * a non-spontaneous show and after every add or remove. A new snapshot only redraws the table from
 * that list, because server names may have changed.
 */
#include "kit/style.h"
#include "settings/credential_settings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <variant>

#include "model/app_model.h"
#include "model/credential_ops.h"
#include "model/device_display.h"
#include "model/qt_text.h"
#include "model/symbols.h"
#include "settings/pane_style.h"

namespace tdw::app {
namespace {

namespace bn = tdw::bindings;

// The kinds the form offers, in its order; sftp has no entry.
constexpr std::array<bn::ConnectKind, 4> kFormKinds = {bn::ConnectKind::Ssh, bn::ConnectKind::Vnc,
                                                       bn::ConnectKind::Rdp, bn::ConnectKind::Web};

// ColumnCount must stay last, since it sizes the table; ScopeColumn through UserColumn hold text
// and DeleteColumn holds the trash button.
enum Column { ScopeColumn, ServerColumn, KindColumn, UserColumn, DeleteColumn, ColumnCount };

QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  // With only ItemIsEnabled set, the cell can be neither selected nor edited.
  item->setFlags(Qt::ItemIsEnabled);
  // The tooltip carries the full text, because word wrap is off and stretched columns may cut the
  // text short.
  item->setToolTip(style::plainToolTip(text));
  return item;
}

// Fills the picker with (shown text, value) entries unless it holds them
// already, so that a new snapshot does not disturb an open list.
void fill(QComboBox& picker, const std::vector<std::pair<QString, QString>>& entries) {
  // Both the shown text and the stored value must match at every position; any difference rebuilds
  // the whole list.
  bool same = picker.count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < picker.count(); ++i) {
    same = picker.itemText(i) == entries[static_cast<std::size_t>(i)].first &&
           picker.itemData(i).toString() == entries[static_cast<std::size_t>(i)].second;
  }
  if (same) return;
  picker.clear();
  for (const auto& [text, value] : entries) picker.addItem(text, value);
}

// findData gives -1 for a value the list does not hold, and setCurrentIndex(-1) then shows no
// entry.
void select(QComboBox& picker, const QString& value) { picker.setCurrentIndex(picker.findData(value)); }

} // namespace

QString credentialScopeText(const bn::CredentialScope& scope) {
  if (const auto* tag = std::get_if<bn::scope::Tag>(&scope)) return QStringLiteral("Tag ") + qs(tag->tag);
  if (const auto* user = std::get_if<bn::scope::User>(&scope))
    return QStringLiteral("Benutzer ") + qs(user->user);
  if (std::holds_alternative<bn::scope::Server>(scope)) return QStringLiteral("Server-Standard");
  // Device scopes get an empty text; showEntries never lists them.
  return {};
}

QString credentialKindText(bn::ConnectKind kind) {
  switch (kind) {
    case bn::ConnectKind::Ssh: return QStringLiteral("SSH");
    case bn::ConnectKind::Vnc: return QStringLiteral("VNC");
    case bn::ConnectKind::Rdp: return QStringLiteral("Remotedesktop");
    case bn::ConnectKind::Web: return QStringLiteral("Web");
    // Sftp credentials are labelled SSH as well.
    case bn::ConnectKind::Sftp: return QStringLiteral("SSH");
  }
  return {};
}

CredentialSettings::CredentialSettings(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      table_(new QTableWidget(0, ColumnCount)),
      empty_(new QLabel),
      scope_buttons_(new QButtonGroup(this)),
      server_(new QComboBox),
      target_picker_(new QComboBox),
      kind_(new QComboBox),
      username_(new QLineEdit),
      password_(new QLineEdit),
      add_(new QPushButton(QStringLiteral("Hinzufügen"))) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);

  QLabel* intro =
      style::plainLabel(QStringLiteral("Standard-Zugangsdaten gelten für alle passenden Geräte, solange "
                                            "am Gerät selbst nichts hinterlegt ist. "
                                            "Reihenfolge: Gerät → Tag → Benutzer → Server."));
  intro->setWordWrap(true);
  pane_style::callout(*intro);
  layout->addWidget(intro);

  table_->setObjectName(QStringLiteral("credentials"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Gilt für"),
                                     QStringLiteral("Server"),
                                     QStringLiteral("Art"),
                                     QStringLiteral("Benutzer"),
                                     {}});
  table_->setFixedHeight(170);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->verticalHeader()->hide();
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  QHeaderView* header = table_->horizontalHeader();
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionResizeMode(ScopeColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(ServerColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(KindColumn, QHeaderView::Fixed);
  header->setSectionResizeMode(UserColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(DeleteColumn, QHeaderView::Fixed);
  header->resizeSection(KindColumn, 110);
  header->resizeSection(DeleteColumn, 30);
  layout->addWidget(table_);

  empty_->setObjectName(QStringLiteral("emptyCredentials"));
  empty_->setTextFormat(Qt::PlainText);
  empty_->setText(
      QStringLiteral("Noch keine Standard-Zugangsdaten – z. B. einmal für tag:lanepc anlegen, dann gilt "
                     "es für alle Lane-PCs."));
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  pane_style::callout(*empty_);
  // The empty hint sits in a layout on the table's viewport, so it appears inside the table area
  // rather than below it.
  auto* overlay = new QVBoxLayout(table_->viewport());
  overlay->setContentsMargins(30, 30, 30, 30);
  overlay->addWidget(empty_);

  auto* box = new QGroupBox(QStringLiteral("Neue Standard-Zugangsdaten"));
  form_ = new QFormLayout(box);
  form_->setContentsMargins(10, 8, 10, 8);
  form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  const std::array<QString, 3> scope_titles = {QStringLiteral("Tag"), QStringLiteral("Benutzer"),
                                               QStringLiteral("Ganzen Server")};
  // Each button's id is what scopeKindChosen stores in scope_kind_, so the order Tag, Benutzer,
  // Ganzen Server must match the values TagScope, UserScope and ServerScope.
  for (int i = 0; i < 3; ++i) {
    auto* button = new QPushButton(scope_titles[static_cast<std::size_t>(i)]);
    button->setCheckable(true);
    button->setChecked(i == scope_kind_);
    scope_buttons_->addButton(button, i);
    segments->addWidget(button);
  }
  segments->addStretch(1);
  form_->addRow(QStringLiteral("Gilt für"), segments);

  server_->setObjectName(QStringLiteral("server"));
  server_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  server_->setMinimumWidth(200);
  form_->addRow(QStringLiteral("Server"), server_);
  target_picker_->setObjectName(QStringLiteral("target"));
  target_picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  target_picker_->setMinimumWidth(200);
  form_->addRow(QStringLiteral("Tag"), target_picker_);
  kind_->setObjectName(QStringLiteral("kind"));
  // The entries follow kFormKinds, and add maps the chosen index back through the same array.
  for (bn::ConnectKind kind : kFormKinds) kind_->addItem(credentialKindText(kind));
  form_->addRow(QStringLiteral("Art"), kind_);
  username_->setObjectName(QStringLiteral("username"));
  form_->addRow(QStringLiteral("Benutzer"), username_);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  form_->addRow(QStringLiteral("Passwort"), password_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  add_->setObjectName(QStringLiteral("add"));
  actions->addWidget(add_);
  form_->addRow(actions);
  layout->addWidget(box);
  layout->addStretch(1);

  connect(scope_buttons_, &QButtonGroup::idClicked, this, &CredentialSettings::scopeKindChosen);
  connect(server_, &QComboBox::activated, this, &CredentialSettings::serverChosen);
  connect(target_picker_, &QComboBox::activated, this, [this](int index) {
    // The "Bitte wählen" entry carries an empty value, so choosing it clears target_ and disables
    // adding for tag and user scopes.
    target_ = utf8(target_picker_->itemData(index).toString());
    updateAddButton();
  });
  connect(username_, &QLineEdit::textChanged, this, &CredentialSettings::updateAddButton);
  connect(password_, &QLineEdit::textChanged, this, &CredentialSettings::updateAddButton);
  // Return in either field clicks the button, and add checks again that the button is enabled.
  connect(username_, &QLineEdit::returnPressed, add_, &QPushButton::click);
  connect(password_, &QLineEdit::returnPressed, add_, &QPushButton::click);
  connect(add_, &QPushButton::clicked, this, &CredentialSettings::add);
  // entries_ is not reloaded here; the rows are rebuilt so that server names follow the new
  // snapshot.
  connect(&model_, &AppModel::snapshotChanged, this, [this] {
    showServers();
    showTargets();
    showEntries();
  });
  showServers();
  showTargets();
  showEntries();
}

void CredentialSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  reload();
  // With no server chosen yet, the first server of the snapshot becomes the default.
  if (server_id_.empty() && model_.snapshot() && !model_.snapshot()->servers.empty()) {
    server_id_ = model_.snapshot()->servers.front().server_id;
  }
  showServers();
  showTargets();
}

void CredentialSettings::reload() {
  entries_ = credential_ops::entries(model_);
  showEntries();
}

void CredentialSettings::showEntries() {
  std::vector<std::pair<bn::CredentialEntry, QStringList>> rows;
  for (const bn::CredentialEntry& entry : entries_) {
    // Credentials stored on a single device are not listed in this pane.
    if (std::holds_alternative<bn::scope::Device>(entry.scope)) continue;
    const auto server_id = scopeServerId(entry.scope);
    // The row texts are kept together with the entry so that a changed server name or username
    // also counts as a change.
    rows.emplace_back(entry, QStringList{credentialScopeText(entry.scope),
                                         server_id ? qs(model_.serverName(*server_id)) : QString(),
                                         credentialKindText(entry.kind), qs(entry.username)});
  }
  // A new snapshot that changes nothing here leaves the table alone.
  if (rows == shown_rows_) return;
  shown_rows_ = rows;

  // The table is cleared and rebuilt in full; the cell widgets of the old rows go with it.
  table_->setRowCount(0);
  // The secondary colour is made opaque against the base colour before it is used as the server
  // column's text colour.
  const QColor secondary =
      style::opaque(style::Role::Secondary, palette(), QPalette::Text, QPalette::Base);
  for (const auto& [entry, texts] : rows) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    for (int column = ScopeColumn; column <= UserColumn; ++column) {
      QTableWidgetItem* item = cell(texts[column]);
      if (column == ServerColumn) item->setForeground(secondary);
      table_->setItem(row, column, item);
    }
    auto* trash = new QToolButton;
    trash->setAutoRaise(true);
    trash->setIcon(symbolIcon("trash"));
    if (trash->icon().isNull()) trash->setText(QStringLiteral("×"));
    trash->setToolTip(QStringLiteral("Löschen"));
    trash->setAccessibleName(QStringLiteral("Löschen"));
    // The entry is captured by copy, so the button still removes the right credential after
    // shown_rows_ changes.
    connect(trash, &QToolButton::clicked, this, [this, entry = entry] { remove(entry); });
    table_->setCellWidget(row, DeleteColumn, trash);
  }
  // The hint shows only when no row is left.
  empty_->setVisible(table_->rowCount() == 0);
}

void CredentialSettings::showServers() {
  std::vector<std::pair<QString, QString>> entries;
  if (model_.snapshot()) {
    for (const bn::ServerState& state : model_.snapshot()->servers) {
      entries.emplace_back(qs(state.name), qs(state.server_id));
    }
  }
  // The chosen server stays chosen when a snapshot does not list it (a
  // refresh that missed it): the picker then shows no entry.
  fill(*server_, entries);
  select(*server_, qs(server_id_));
  updateAddButton();
}

std::vector<std::string> CredentialSettings::targetNames() const {
  std::vector<std::string> names;
  // The server scope needs no target, and with no server chosen there are no names to offer.
  if (scope_kind_ == ServerScope || server_id_.empty()) return names;
  const auto counted = scope_kind_ == TagScope ? model_.tags(server_id_) : model_.users(server_id_);
  // Only the names are kept; the counts that tags and users return are dropped.
  for (const auto& [name, count] : counted) names.push_back(name);
  return names;
}

void CredentialSettings::showTargets() {
  const bool needs_target = scope_kind_ != ServerScope;
  form_->setRowVisible(target_picker_, needs_target);
  // The one target row is relabelled "Benutzer" or "Tag" to match the scope.
  if (auto* label = qobject_cast<QLabel*>(form_->labelForField(target_picker_))) {
    label->setText(scope_kind_ == UserScope ? QStringLiteral("Benutzer") : QStringLiteral("Tag"));
  }
  // The first entry has an empty value, so select shows it while target_ is empty.
  std::vector<std::pair<QString, QString>> entries = {{QStringLiteral("Bitte wählen"), QString()}};
  for (const std::string& name : targetNames()) entries.emplace_back(qs(name), qs(name));
  // A chosen name that a new snapshot does not list stays chosen, like the
  // server; the picker then shows no entry.
  fill(*target_picker_, entries);
  select(*target_picker_, qs(target_));
  updateAddButton();
}

void CredentialSettings::updateAddButton() {
  const bool has_target = scope_kind_ == ServerScope || !target_.empty();
  // Either a username or a password is enough; both empty disables the button.
  const bool has_values = !username_->text().isEmpty() || !password_->text().isEmpty();
  // A server must be chosen; the target is needed only for the tag and user scopes.
  add_->setEnabled(!server_id_.empty() && has_target && has_values);
}

void CredentialSettings::scopeKindChosen(int kind) {
  // Clicking the scope that is already chosen keeps the chosen target.
  if (kind == scope_kind_) return;
  scope_kind_ = kind;
  // Tag names and user names are separate lists, so the old target does not carry over to the new
  // scope.
  target_.clear();
  showTargets();
}

void CredentialSettings::serverChosen(int index) {
  // The id comes from the item data, not from the shown name, so two servers with the same name
  // stay apart.
  server_id_ = utf8(server_->itemData(index).toString());
  // Never carry a name over to a server that does not have it: the
  // credential would be stored for a target the user cannot see.
  const std::vector<std::string> names = targetNames();
  if (std::find(names.begin(), names.end(), target_) == names.end()) target_.clear();
  showTargets();
}

void CredentialSettings::add() {
  // Return in a field reaches this slot even while the button is disabled; this check stops an
  // incomplete store.
  if (!add_->isEnabled()) return;
  bn::CredentialScope scope;
  if (scope_kind_ == TagScope) {
    scope = bn::scope::Tag{server_id_, target_};
  } else if (scope_kind_ == UserScope) {
    scope = bn::scope::User{server_id_, target_};
  } else {
    scope = bn::scope::Server{server_id_};
  }
  // With no kind chosen, the index falls back to 0, the first kind in kFormKinds (SSH).
  const int kind_index = std::max(kind_->currentIndex(), 0);
  const bn::ConnectKind kind = kFormKinds[static_cast<std::size_t>(kind_index)];
  // If storing fails, the fields keep their text so the user can try again.
  if (!credential_ops::store(model_, scope, kind, bn::Credential{utf8(username_->text()), utf8(password_->text())})) {
    return;
  }
  username_->clear();
  password_->clear();
  reload();
  model_.showToast("Gespeichert", false);
}

void CredentialSettings::remove(const bn::CredentialEntry& entry) {
  // A credential that stays is listed again by the reload.
  credential_ops::remove(model_, entry.scope, entry.kind, credential_ops::OnFailure::Quiet);
  // The reload lists the stored state again either way.
  reload();
}

} // namespace tdw::app
