/*
 * Builds a dialog that first asks for the owner, tags, validity and two flags of a new pre-auth
 * key, then replaces that form with a result view showing the key and the join command for each
 * platform. The constructor builds only the form; the user list is fetched once, on the first
 * show, and the tag field is then prefilled if it is still empty. Every change to the owner or the
 * tags runs updateForm, which, together with the busy flag, decides whether the create button
 * works. create sends one request; on success showResult builds the result widgets, and
 * showPlatform fills the command box from the chosen tab.
 */
#include "admin/add_device_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "admin/admin_page.h"
#include "admin/admin_style.h"
#include "admin/admin_text.h"
#include "admin/copy_box.h"
#include "admin/sheet_frame.h"
#include "model/admin_ops.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Each entry pairs a label with a validity in hours; the hours become the picker's item data and
// are read back as the request's expiration_hours in create.
constexpr std::array<std::pair<const char*, std::uint32_t>, 5> kValidities = {{
    {"1 Stunde", 1}, {"24 Stunden", 24}, {"7 Tage", 168}, {"30 Tage", 720}, {"90 Tage", 2160}}};
constexpr int kDefaultValidity = 1; // 24 hours

// One tab of the result view: its label, the title of its command box, and which JoinCommands
// member holds its command.
struct Platform {
  const char* segment;
  const char* title;
  // A pointer to a string member of JoinCommands, so showPlatform reads the matching command
  // through .* without a switch.
  std::string bn::JoinCommands::*command;
};
const std::array<Platform, 4> kPlatforms = {{
    {"Linux", "Auf dem neuen Linux-Rechner ausführen", &bn::JoinCommands::linux},
    {"Windows", "In einer PowerShell als Administrator ausführen", &bn::JoinCommands::windows},
    {"macOS", "Nach Installation der Tailscale-App im Terminal ausführen", &bn::JoinCommands::macos},
    {"Nur tailscale up", "Befehl", &bn::JoinCommands::tailscale_up},
}};
// The index of the Windows entry in kPlatforms; it must move with that entry, because showPlatform
// shows the unattended hint only for this tab.
constexpr int kWindows = 1;

} // namespace

AddDeviceSheet::AddDeviceSheet(AppModel& model, std::string server_id, std::function<void()> done,
                               QWidget* parent)
    : QDialog(parent), model_(model), server_id_(std::move(server_id)), done_(std::move(done)) {
  const admin::SheetFrame frame = admin::makeSheet(*this, QStringLiteral("Neues Gerät hinzufügen"), 560);
  layout_ = frame.layout;
  heading_ = frame.heading;

  form_ = new QWidget(this);
  auto* content = new QVBoxLayout(form_);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(12);
  owner_ = new QComboBox(form_);
  // This first item carries no data, so an invalid currentData means no owner; updateForm, create
  // and setUsers all rely on this.
  owner_->addItem(QStringLiteral("Keiner – nur Tags"));
  tags_ = new QLineEdit(form_);
  tags_->setPlaceholderText(QStringLiteral("tag:kunde, tag:server"));
  validity_ = new QComboBox(form_);
  for (const auto& [label, hours] : kValidities) validity_->addItem(QString::fromUtf8(label), hours);
  validity_->setCurrentIndex(kDefaultValidity);
  reusable_ = new QCheckBox(QStringLiteral("Mehrfach verwendbar (mehrere Geräte)"), form_);
  ephemeral_ = new QCheckBox(QStringLiteral("Flüchtig (Gerät verschwindet, wenn offline)"), form_);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Besitzer"), owner_);
  form->addRow(QStringLiteral("Tags"), tags_);
  form->addRow(QStringLiteral("Gültig"), validity_);
  form->addRow(QString(), reusable_);
  form->addRow(QString(), ephemeral_);
  content->addLayout(form);

  warning_ = new QWidget(form_);
  auto* warning_row = new QHBoxLayout(warning_);
  warning_row->setContentsMargins(0, 0, 0, 0);
  warning_row->setSpacing(6);
  auto* warning_icon = new QLabel(warning_);
  warning_icon->setPixmap(
      style::tintedSymbol("exclamationmark.triangle", 14, admin::warningColor(), devicePixelRatioF()));
  auto* warning_text = new QLabel(QStringLiteral("Ohne Besitzer braucht der Key mindestens einen Tag."), warning_);
  warning_text->setTextFormat(Qt::PlainText);
  warning_text->setFont(style::font(style::TextStyle::Footnote));
  style::setTextColor(*warning_text, admin::warningColor());
  warning_row->addWidget(warning_icon);
  warning_row->addWidget(warning_text, 1);
  content->addWidget(warning_);

  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  create_ = admin::addButtonRow(*buttons, *this, QStringLiteral("Key erstellen"));
  content->addLayout(buttons);
  layout_->addWidget(form_);

  connect(owner_, &QComboBox::currentIndexChanged, this, &AddDeviceSheet::updateForm);
  connect(tags_, &QLineEdit::textChanged, this, &AddDeviceSheet::updateForm);
  connect(create_, &QPushButton::clicked, this, &AddDeviceSheet::create);
  // Called once here so the warning and the button match the empty start state: with no owner and
  // no tags, the warning shows and create is disabled.
  updateForm();
}

bool AddDeviceSheet::isWarningShown() const { return !warning_->isHidden(); }

void AddDeviceSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The users are requested on the first show only, so a sheet that is hidden and shown again does
  // not load them twice, and a sheet that is never shown sends no request.
  if (prepared_) return;
  prepared_ = true;
  prepare();
}

void AddDeviceSheet::prepare() {
  admin_ops::userChoices(model_, server_id_, *this, [this](std::vector<bn::HsUser> users) { setUsers(std::move(users)); });
}

void AddDeviceSheet::setUsers(std::vector<bn::HsUser> users) {
  // The chosen owner's id is saved before the list is rebuilt so the same user stays chosen; item
  // 0, the no-owner entry, is never removed.
  const QVariant chosen = owner_->currentData();
  while (owner_->count() > 1) owner_->removeItem(1);
  for (const bn::HsUser& user : users) owner_->addItem(qs(user.name), QVariant::fromValue<qulonglong>(user.id));
  // An id that is no longer in the list gives -1 from findData, which falls back to index 0, no
  // owner.
  const int index = chosen.isValid() ? owner_->findData(chosen) : -1;
  owner_->setCurrentIndex(index > 0 ? index : 0);
  suggestTag();
}

void AddDeviceSheet::suggestTag() {
  // Tags the user typed, or ones suggested earlier, are never overwritten.
  if (!tags_->text().isEmpty()) return;
  const auto tags = model_.tags(server_id_);
  const std::pair<std::string, int>* best = nullptr;
  for (const auto& entry : tags) {
    // Only a strictly larger number replaces the best entry, so on a tie the earlier entry wins;
    // for entries a:3, b:5, c:5 in that order, b is suggested.
    if (!best || entry.second > best->second) best = &entry;
  }
  if (best) tags_->setText(qs(best->first));
}

void AddDeviceSheet::updateForm() {
  const bool no_owner = !owner_->currentData().isValid();
  // Tags made only of spaces or tabs count as no tags.
  const bool no_tags = admin::trimmedHorizontal(tags_->text()).isEmpty();
  warning_->setVisible(no_owner && no_tags);
  // Example: with owner none and tags "  ", create is disabled; picking a user or typing "tag:x"
  // enables it, unless a request is running.
  create_->setEnabled(!busy_ && !(no_owner && no_tags));
}

void AddDeviceSheet::setBusy(bool busy) {
  busy_ = busy;
  updateForm();
}

void AddDeviceSheet::create() {
  // The button's enabled state is the single gate, so a call while busy, or with no owner and no
  // tags, does nothing.
  if (!create_->isEnabled()) return;
  setBusy(true);
  bn::NewPreAuthKey request;
  const QVariant owner = owner_->currentData();
  if (owner.isValid()) request.user_id = owner.toULongLong();
  request.reusable = reusable_->isChecked();
  request.ephemeral = ephemeral_->isChecked();
  request.expiration_hours = validity_->currentData().toUInt();
  request.acl_tags = admin::splitTags(tags_->text());

  // The callback holds a guarded pointer and its own copy of done_, so done still runs if the
  // sheet is deleted before the answer, while the sheet itself is touched only as long as it
  // exists.
  const bool asked = admin_ops::createPreAuthKey(
      model_, server_id_, request,
      [sheet = QPointer<AddDeviceSheet>(this), done = done_](std::optional<admin_ops::CreatedKey> created) {
        if (created) {
          if (sheet) sheet->showResult(created->key, created->commands);
          if (done) done();
        }
        // Busy is cleared after a failure too, so the form can be sent again.
        if (sheet) sheet->setBusy(false);
      });
  // When no request was started, busy is reset here so the button does not stay disabled.
  if (!asked) setBusy(false);
}

void AddDeviceSheet::showResult(const bn::HsPreAuthKey& key, const bn::JoinCommands& commands) {
  // commands_ must be set before showPlatform runs, because it returns early while commands_ is
  // empty.
  commands_ = commands;
  created_ = key;
  heading_->setText(QStringLiteral("Auth-Key erstellt"));
  setWindowTitle(heading_->text());
  // The form is hidden rather than deleted, so its accessors stay valid after a key exists.
  form_->hide();

  auto* result = new QWidget(this);
  auto* content = new QVBoxLayout(result);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(12);
  key_box_ = new CopyBox(model_, QStringLiteral("Auth-Key"), qs(key.key), result);
  content->addWidget(key_box_);
  platforms_ = new QTabBar(result);
  platforms_->setExpanding(false);
  platforms_->setDrawBase(false);
  for (const Platform& platform : kPlatforms) platforms_->addTab(QString::fromUtf8(platform.segment));
  content->addWidget(platforms_);
  command_box_ = new CopyBox(model_, {}, {}, result);
  content->addWidget(command_box_);
  windows_hint_ = admin::makeNote(
      QStringLiteral("„--unattended“ hält die Verbindung auch ohne angemeldeten Benutzer aufrecht – "
                     "ideal für Kunden-PCs."),
      result);
  content->addWidget(windows_hint_);
  validity_line_ = admin::makeNote(QStringLiteral("Gültig bis ") + admin::dateOrDash(key.expiration) +
                                       QStringLiteral(" · ") +
                                       (key.reusable ? QStringLiteral("mehrfach verwendbar")
                                                     : QStringLiteral("einmalig")),
                                   result);
  content->addWidget(validity_line_);
  QPushButton* finish = admin::addButtonRow(*content, *this, QStringLiteral("Fertig"), false);
  connect(finish, &QPushButton::clicked, this, &QDialog::accept);
  layout_->addWidget(result);
  result->show();

  // Connected only after the tabs and the command box exist; the first tab is filled by the
  // explicit call below, because it is already current and no change signal will follow.
  connect(platforms_, &QTabBar::currentChanged, this, &AddDeviceSheet::showPlatform);
  showPlatform(0);
  finish->setFocus();
}

void AddDeviceSheet::showPlatform(int platform) {
  // Guards against the -1 index of an empty tab bar and against calls before a key exists.
  if (!commands_ || platform < 0 || platform >= static_cast<int>(kPlatforms.size())) return;
  const Platform& chosen = kPlatforms[static_cast<std::size_t>(platform)];
  // Example: tab 1 reads commands_->windows, titled with the administrator PowerShell instruction,
  // and the hint below it becomes visible.
  command_box_->setContent(QString::fromUtf8(chosen.title), qs((*commands_).*chosen.command));
  windows_hint_->setVisible(platform == kWindows);
}

} // namespace tdw::app
