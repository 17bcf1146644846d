/*
 * Builds the server pane and keeps one editable copy of the chosen profile, the draft, in step
 * with its form. The list reports a choice, an add or a remove; select and newServer replace the
 * draft, field edits write into it, and showDraft repaints every control from the draft, the
 * testing flag and the last test result. Saving, deleting and testing go through server_ops
 * against the model. A generation counter, raised whenever the draft is replaced, lets a test
 * answer that arrives late be dropped. The local tailscale login profiles are fetched on each show
 * that the application triggers, and they are listed below.
 */
#include "kit/style.h"
#include "settings/server_settings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "model/app_model.h"
#include "model/colors.h"
#include "model/qt_text.h"
#include "model/server_ops.h"
#include "model/symbols.h"
#include "settings/cleartext_key.h"
#include "settings/local_profiles_box.h"
#include "settings/pane_style.h"
#include "settings/server_list.h"
#include "settings/status_symbol.h"

namespace tdw::app {
namespace {

namespace bn = tdw::bindings;

// The indices of the two pages of editor_, which hold only because the constructor adds the
// placeholder first and the form second; showDraft picks the page by these values.
enum EditorPage { PlaceholderPage, FormPage };

// Builds the page shown while there is no draft: an icon and two centred labels between stretches
// weighted 1 above and 2 below, so the group sits above the middle. The caller adds the page to a
// stack, which takes ownership.
QWidget* placeholder() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  auto* icon = new QLabel;
  icon->setPixmap(symbolIcon("server.rack").pixmap(44, 44));
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  QLabel* title = style::plainLabel(QStringLiteral("Kein Server"));
  title->setObjectName(QStringLiteral("placeholderTitle"));
  style::scaleFont(*title, 1.3, QFont::DemiBold);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  QLabel* text = style::plainLabel(QStringLiteral("Füge mit + einen Headscale-Server hinzu."));
  pane_style::tone(*text, style::Role::Secondary);
  layout->addWidget(text, 0, Qt::AlignHCenter);
  layout->addStretch(2);
  return page;
}

} // namespace

ServerSettings::ServerSettings(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      list_(new ServerList),
      editor_(new QStackedWidget),
      name_(pane_style::textField("name", QStringLiteral("Mein Headscale"))),
      url_(pane_style::textField("url", QStringLiteral("https://headscale.example.com:8443"))),
      headplane_(pane_style::textField(
          "headplaneUrl", QStringLiteral("optional, z. B. https://headscale.example.com/admin"))),
      api_key_(pane_style::textField("apiKey", QString())),
      cleartext_(style::plainLabel(QStringLiteral("Unverschlüsselt: Der API-Key wird im Klartext übertragen."))),
      form_(new QFormLayout),
      result_row_(new QWidget),
      result_icon_(new QLabel),
      result_text_(style::plainLabel(QString())),
      remove_key_(new QPushButton(QStringLiteral("API-Key entfernen"))),
      test_slot_(new QStackedWidget),
      test_(new QPushButton(QStringLiteral("Verbindung testen"))),
      save_(new QPushButton(QStringLiteral("Sichern"))),
      profiles_box_(new LocalProfilesBox) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  list_->setFixedWidth(190);
  top->addWidget(list_);
  top->addWidget(editor_, 1);
  layout->addLayout(top, 1);
  profiles_box_->hide();
  layout->addWidget(profiles_box_);

  // Added before the form page, so it gets index 0, PlaceholderPage.
  editor_->addWidget(placeholder());
  auto* form_page = new QWidget;
  auto* editor = new QVBoxLayout(form_page);
  editor->setContentsMargins(0, 0, 0, 0);
  editor->setSpacing(10);
  form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form_->addRow(QStringLiteral("Name"), name_);
  form_->addRow(QStringLiteral("Server-URL"), url_);
  cleartext_->setObjectName(QStringLiteral("cleartextWarning"));
  pane_style::caption(*cleartext_);
  style::setTextColor(*cleartext_, style::named(style::Named::Orange, palette()));
  // The warning gets a row of its own with an empty label, so showCleartextWarning can hide just
  // that row through setRowVisible.
  form_->addRow(QString(), cleartext_);
  form_->addRow(QStringLiteral("Headplane-URL"), headplane_);
  // The key is typed masked; a stored key is never put back into this field.
  api_key_->setEchoMode(QLineEdit::Password);
  form_->addRow(QStringLiteral("API-Key"), api_key_);
  editor->addLayout(form_);
  editor->addWidget(pane_style::note(
      QStringLiteral("Ohne API-Key zeigt Tidewell alle Geräte, die dein Computer über Tailscale sieht. Mit "
                     "Key kommen Verwaltung "
                     "(Benutzer, Auth-Keys, ACLs) und Geräte hinzu, die dein Computer nicht sieht.\n"
                     "Key erzeugen: `headscale apikeys create --expiration 365d` (bei Docker: "
                     "`docker exec headscale headscale apikeys create -e 365d`).")));

  auto* result = new QHBoxLayout(result_row_);
  result->setContentsMargins(0, 0, 0, 0);
  result->setSpacing(6);
  result->addWidget(result_icon_, 0, Qt::AlignTop);
  result_text_->setObjectName(QStringLiteral("testResult"));
  result_text_->setWordWrap(true);
  result_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pane_style::callout(*result_text_, style::Role::Primary);
  result->addWidget(result_text_, 1);
  result_row_->hide();
  editor->addWidget(result_row_);

  auto* buttons = new QHBoxLayout;
  remove_key_->setObjectName(QStringLiteral("removeKey"));
  buttons->addWidget(remove_key_);
  buttons->addStretch(1);
  test_->setObjectName(QStringLiteral("test"));
  auto* busy = new QProgressBar;
  busy->setObjectName(QStringLiteral("testing"));
  // A range of 0 to 0 makes the bar an endless busy indicator, shown while a test runs.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setMaximumHeight(8);
  // Page 0 of the slot is the button and page 1 the busy bar; showDraft switches between them by
  // testing_.
  test_slot_->addWidget(test_);
  test_slot_->addWidget(busy);
  // Fixing the slot to the button's size keeps the row from shifting when the busy bar takes the
  // button's place.
  test_slot_->setFixedSize(test_->sizeHint());
  buttons->addWidget(test_slot_);
  save_->setObjectName(QStringLiteral("save"));
  save_->setDefault(true);
  buttons->addWidget(save_);
  editor->addLayout(buttons);
  editor->addStretch(1);
  editor_->addWidget(form_page);

  connect(list_, &ServerList::chosen, this, [this](const std::string& id) { select(id); });
  connect(list_, &ServerList::addRequested, this, &ServerSettings::newServer);
  connect(list_, &ServerList::removeRequested, this, &ServerSettings::confirmDelete);
  // Name and URL edits redraw because they decide whether save and test are enabled and whether
  // the cleartext warning shows; the Headplane edit below changes none of these, so it does not
  // redraw.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (draft_) draft_->name = utf8(text);
    showDraft();
  });
  connect(url_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (draft_) draft_->url = utf8(text);
    showDraft();
  });
  connect(headplane_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // An emptied field stores no Headplane URL at all, rather than an empty string.
    if (draft_) draft_->headplane_url = text.isEmpty() ? std::nullopt : std::optional(utf8(text));
  });
  // Return saves, as the default button of a dialog would.
  for (QLineEdit* edit : {name_, url_, headplane_, api_key_}) {
    // Checking the save button keeps Return from saving a draft that lacks a name or URL; with no
    // draft, save returns at once.
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (save_->isEnabled()) save(false);
    });
  }
  // Removing the key is a save with an empty key, so any other unsaved edits in the form are saved
  // along with it.
  connect(remove_key_, &QPushButton::clicked, this, [this] { save(true); });
  connect(test_, &QPushButton::clicked, this, &ServerSettings::test);
  connect(save_, &QPushButton::clicked, this, [this] { save(false); });
  connect(profiles_box_, &LocalProfilesBox::switchRequested, this, &ServerSettings::switchProfile);
  // Only the list is refreshed; the draft is not reloaded, so edits not yet saved stay in the
  // form.
  connect(&model_, &AppModel::serversChanged, this, [this] { list_->setServers(model_.servers()); });
  // The tailnet's MagicDNS suffix comes with the local client's state.
  connect(&model_, &AppModel::snapshotChanged, this, &ServerSettings::showCleartextWarning);

  list_->setServers(model_.servers());
  // The draft starts empty, so the placeholder page shows until a profile is selected or added.
  showDraft();
}

void ServerSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows, which come from the window system, such as restoring a minimised window,
  // skip the steps below; only shows the application triggers, like opening the window or
  // switching to this tab, do them.
  if (event->spontaneous()) return;
  // The first such show with nothing selected picks the first stored server; a later show keeps
  // the existing selection.
  if (!selection_ && !model_.servers().empty()) select(model_.servers().front().id);
  loadProfiles();
}

void ServerSettings::select(const std::optional<std::string>& id) {
  selection_ = id;
  // The list marks the row without reporting it back, so this does not loop through the chosen
  // signal. load must come after the assignment, because it reads selection_.
  list_->setSelection(selection_);
  load();
}

void ServerSettings::load() {
  // Raising the generation here means an answer from a test that is still running is dropped.
  // testing_ is left set, so the busy bar stays until that answer arrives.
  ++draft_generation_;
  test_result_.reset();
  api_key_->clear();
  draft_.reset();
  if (selection_) {
    const auto& servers = model_.servers();
    const auto found = std::find_if(servers.begin(), servers.end(),
                                    [&](const bn::ServerProfile& s) { return s.id == *selection_; });
    // An id missing from the model leaves the draft empty, and the placeholder page shows.
    if (found != servers.end()) draft_ = *found;
  }
  showDraft();
}

void ServerSettings::newServer() {
  ++draft_generation_;
  selection_.reset();
  list_->setSelection(std::nullopt);
  // A new profile starts with an empty id. test then passes no id, and save's returned id differs
  // from the empty selection, so the saved profile is selected.
  draft_ = bn::ServerProfile{};
  api_key_->clear();
  test_result_.reset();
  showDraft();
  name_->setFocus();
}

void ServerSettings::showDraft() {
  editor_->setCurrentIndex(draft_ ? FormPage : PlaceholderPage);
  if (!draft_) return;
  pane_style::showText(*name_, draft_->name);
  pane_style::showText(*url_, draft_->url);
  pane_style::showText(*headplane_, draft_->headplane_url.value_or(std::string()));
  api_key_->setPlaceholderText(draft_->has_api_key ? QStringLiteral("gespeichert – leer lassen zum Behalten")
                                                   : QStringLiteral("optional"));
  remove_key_->setVisible(draft_->has_api_key);
  // Example: name "Home" with an empty URL disables save; test needs only the URL and no running
  // test.
  save_->setEnabled(!draft_->name.empty() && !draft_->url.empty());
  test_slot_->setCurrentIndex(testing_ ? 1 : 0);
  test_->setEnabled(!testing_ && !draft_->url.empty());
  showCleartextWarning();
  showTestResult();
}

void ServerSettings::showCleartextWarning() {
  const std::optional<bn::Snapshot>& snapshot = model_.snapshot();
  // Without a snapshot, no suffix is passed to cleartext_key::exposed.
  const std::optional<std::string> suffix = snapshot ? snapshot->local.magic_dns_suffix : std::nullopt;
  // With no draft, the warning row is hidden. This also runs on each snapshot change, whichever
  // page shows.
  form_->setRowVisible(cleartext_, draft_ && cleartext_key::exposed(draft_->url, suffix));
}

void ServerSettings::showTestResult() {
  result_row_->setVisible(test_result_.has_value());
  if (!test_result_) return;
  // A missing api_ok counts as good. Example: reachable with api_ok unset gives the check;
  // reachable with api_ok false gives the cross.
  const bool good = test_result_->reachable && test_result_->api_ok.value_or(true);
  // The symbol is sized to one line of the result text's font.
  const int size = QFontMetrics(result_text_->font()).height();
  result_icon_->setPixmap(good
                              ? status_symbol::check(colors::online(), size, devicePixelRatioF())
                              : status_symbol::cross(status_symbol::failureRed(), size, devicePixelRatioF()));
  result_icon_->setObjectName(good ? QStringLiteral("resultGood") : QStringLiteral("resultBad"));
  result_text_->setText(qs(test_result_->message));
}

void ServerSettings::save(bool remove_key) {
  if (!draft_) return;
  std::optional<std::string> key;
  // The key has three states: none keeps the stored key, an empty string removes it, and the typed
  // text replaces it.
  if (remove_key) {
    key = std::string();
  } else if (!api_key_->text().isEmpty()) {
    key = utf8(api_key_->text());
  }
  const std::optional<bn::ServerProfile> saved = server_ops::save(model_, *draft_, key);
  // A failed save leaves the draft and the key field as they were, and shows no toast.
  if (!saved) return;
  // A new profile comes back with an id the selection does not hold yet; select then reloads it
  // from the model, which also clears the test result. An existing profile just takes the saved
  // values.
  if (selection_ != saved->id) {
    select(saved->id);
  } else {
    draft_ = *saved;
    api_key_->clear();
    showDraft();
  }
  model_.showToast("Server gesichert", false);
}

void ServerSettings::confirmDelete() {
  // confirmation_ is a QPointer that stays set while the box exists, so a second request during
  // the dialog is ignored.
  if (!selection_ || confirmation_) return;
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Server entfernen?"),
                              QStringLiteral("Server entfernen?"), QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("confirmDelete"));
  box->setInformativeText(QStringLiteral("API-Key und eigene Geräteangaben dieses Servers werden gelöscht."));
  QPushButton* remove = box->addButton(QStringLiteral("Entfernen"), QMessageBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("confirmRemove"));
  box->addButton(QMessageBox::Cancel);
  // Cancel is the default, so Return does not delete.
  box->setDefaultButton(QMessageBox::Cancel);
  // Deleting the box on close nulls confirmation_ again. open() returns at once, and the answer
  // comes through buttonClicked.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
    if (button == remove) deleteSelected();
  });
  confirmation_ = box;
  box->open();
}

void ServerSettings::deleteSelected() {
  if (!selection_ || !server_ops::remove(model_, *selection_)) return;
  // After a removal, the first remaining server is selected, or none, which shows the placeholder.
  select(model_.servers().empty() ? std::nullopt : std::optional(model_.servers().front().id));
}

void ServerSettings::test() {
  if (!draft_ || testing_) return;
  // Only a key typed into the field is sent; for a stored profile its id is passed instead, and
  // none for a new one.
  const std::optional<std::string> key =
      api_key_->text().isEmpty() ? std::nullopt : std::optional(utf8(api_key_->text()));
  const std::optional<std::string> id = draft_->id.empty() ? std::nullopt : std::optional(draft_->id);
  // Set before the call, so showDraft shows the busy bar and a second test is refused.
  testing_ = true;
  showDraft();
  // A result for a profile that is no longer in the editor is dropped.
  const bool asked = server_ops::test(model_, draft_->url, key, id, this,
                                      [this, generation = draft_generation_](auto result) {
                                        testing_ = false;
                                        // If the draft was replaced meanwhile, the answer is
                                        // dropped, but testing_ is still cleared. A failed request
                                        // clears the result, which hides the result row.
                                        if (generation == draft_generation_) {
                                          test_result_ = result.ok() ? std::optional(std::move(result).value())
                                                                     : std::nullopt;
                                        }
                                        showDraft();
                                      });
  // When no request was made, the busy state is undone right away.
  if (asked) return;
  testing_ = false;
  showDraft();
}

void ServerSettings::loadProfiles() {
  const bool asked = server_ops::localProfiles(model_, this, [this](auto result) {
    // A failed listing yields an empty list, which hides the box.
    profiles_ = result.ok() ? std::move(result).value() : std::vector<bn::LocalProfile>{};
    showProfiles();
  });
  if (asked) return;
  profiles_.clear();
  showProfiles();
}

void ServerSettings::showProfiles() {
  profiles_box_->setProfiles(profiles_);
  profiles_box_->setVisible(!profiles_.empty());
}

void ServerSettings::switchProfile(const bn::LocalProfile& profile) {
  // Only the pane's own list needs the pane.
  QPointer<ServerSettings> self(this);
  AppModel* model = &model_;
  // The model is captured by pointer and the pane through a QPointer, so the callback returns
  // early if the pane is gone by the time the switch finishes.
  server_ops::switchProfile(model_, profile.id, "Zu " + profile.tailnet + " gewechselt", [model, self] {
    if (!self) return;
    server_ops::localProfiles(*model, self, [self](auto listed) {
      // Unlike loadProfiles, a failed listing here keeps the old list shown.
      if (!listed.ok()) return;
      self->profiles_ = std::move(listed).value();
      self->showProfiles();
    });
  });
}

} // namespace tdw::app
