/*
 * Builds the general pane as a column of framed sections and connects each control to a handler
 * that stores one preference and then brings the control back in line with what is stored.
 * Preferences kept in the user defaults (autostart, taskbar, hot key, favourite notifications) are
 * written first and applied only when the write succeeds; on a failure a toast appears and the
 * control is reset from the stored value. The default action and refresh interval go through
 * saveSetting on the model, and showSettings redraws them from model_.settings() on every
 * settingsChanged. The warning under the hot key follows HotKeyManager's taken state.
 */
#include "kit/style.h"
#include "settings/general_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/hot_key_manager.h"
#include "desktop/hot_key_preset.h"
#include "desktop/taskbar_policy.h"
#include "model/app_model.h"
#include "model/connect_kinds.h"
#include "model/qt_text.h"
#include "model/settings_ops.h"
#include "model/user_defaults.h"
#include "settings/autostart.h"
#include "settings/cli_installer.h"
#include "settings/interval_stepper.h"
#include "settings/pane_style.h"

namespace tdw::app {
namespace {

// The handlers are connected to clicked, which Qt emits only for user clicks, so this initial
// setChecked and every later reset never run a handler.
QCheckBox* toggle(const QString& text, const char* name, bool checked) {
  auto* box = new QCheckBox(text);
  box->setObjectName(QLatin1String(name));
  box->setChecked(checked);
  return box;
}

} // namespace

// install_ starts as the real installer; setInstallerForTest can replace it before the button is
// pressed.
GeneralSettings::GeneralSettings(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      install_([] { return CLIInstaller::install(); }),
      launch_at_login_(
          toggle(QStringLiteral("Beim Anmelden starten"), "launchAtLogin", autostart::isEnabled())),
      show_in_taskbar_(toggle(QStringLiteral("Fenster in der Taskleiste anzeigen"), defaults::kShowDockIcon,
                              defaults::boolValue(defaults::kShowDockIcon, true))),
      hotkey_(new QComboBox),
      hotkey_taken_(style::plainLabel(QStringLiteral("Dieses Tastenkürzel ist schon belegt – bitte ein anderes wählen."))),
      default_action_(new QComboBox),
      notify_favorites_(toggle(QStringLiteral("Melden, wenn Favoriten online/offline gehen"),
                               "notifyFavorites", defaults::boolValue(defaults::kNotifyFavorites, false))),
      interval_(new IntervalStepper),
      cli_status_(style::plainLabel(QString())) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(6);

  // Start and taskbar.
  auto* start = new QVBoxLayout(pane_style::addSection(*layout, QString()));
  start->addWidget(launch_at_login_);
  start->addWidget(show_in_taskbar_);
  start->addWidget(pane_style::note(QStringLiteral(
      "Das Symbol im Infobereich ist immer da. Ohne Fenster in der Taskleiste läuft Tidewell komplett "
      "unauffällig im Hintergrund.")));

  // Quick connect.
  hotkey_->setObjectName(QStringLiteral("hotkey"));
  // Presets are added in kHotKeyPresets order. showStoredHotKey casts a preset to its combo index,
  // and hotKeyChosen maps an index back through kHotKeyPresets, so both depend on this order.
  for (HotKeyPreset preset : kHotKeyPresets) hotkey_->addItem(title(preset));
  showStoredHotKey();
  default_action_->setObjectName(QStringLiteral("defaultAction"));
  // Kinds are added in kConnectKinds order, because showSettings casts settings.default_action
  // straight to a combo index.
  for (ConnectKind kind : kConnectKinds) default_action_->addItem(qs(kindId(kind)));
  auto* quick = new QVBoxLayout(pane_style::addSection(*layout, QStringLiteral("Schnellverbindung")));
  quick->addLayout(pane_style::row(QStringLiteral("Tastenkürzel"), hotkey_));
  hotkey_taken_->setObjectName(QStringLiteral("hotkeyTaken"));
  hotkey_taken_->setWordWrap(true);
  pane_style::caption(*hotkey_taken_);
  {
    // Inside the section's box the label draws with the Text role.
    QPalette warning = hotkey_taken_->palette();
    // The orange is set for both roles so the warning shows in that colour whichever role the
    // label draws with.
    const QColor orange = style::named(style::Named::Orange, palette());
    warning.setColor(QPalette::WindowText, orange);
    warning.setColor(QPalette::Text, orange);
    hotkey_taken_->setPalette(warning);
  }
  hotkey_taken_->setAlignment(Qt::AlignRight);
  quick->addWidget(hotkey_taken_);
  quick->addLayout(pane_style::row(QStringLiteral("Standardaktion"), default_action_));
  quick->addWidget(pane_style::note(QStringLiteral(
      "Das Kürzel öffnet überall ein Suchfeld: Name tippen, ⏎ verbindet. Strg+1–5 wählt SSH, VNC, RDP, Web "
      "oder SFTP.")));

  // Notifications and refreshing.
  interval_->setObjectName(QStringLiteral("refreshInterval"));
  auto* notify = new QVBoxLayout(pane_style::addSection(*layout, QStringLiteral("Benachrichtigungen")));
  notify->addWidget(notify_favorites_);
  notify->addWidget(interval_);

  // The command-line program.
  auto* cli = new QVBoxLayout(pane_style::addSection(*layout, QStringLiteral("Kommandozeile")));
  auto* cli_row = new QHBoxLayout;
  auto* cli_text = new QVBoxLayout;
  cli_text->setSpacing(2);
  cli_text->addWidget(style::plainLabel(QStringLiteral("tdw-Befehl installieren")));
  cli_text->addWidget(
      pane_style::note(QStringLiteral("z. B. `tdw ssh lane-1`, `tdw list`, `tdw vnc center`")));
  cli_row->addLayout(cli_text, 1);
  auto* install = new QPushButton(QStringLiteral("Installieren"));
  install->setObjectName(QStringLiteral("installCli"));
  cli_row->addWidget(install, 0, Qt::AlignVCenter);
  cli->addLayout(cli_row);
  cli_status_->setObjectName(QStringLiteral("cliStatus"));
  cli_status_->setWordWrap(true);
  cli_status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pane_style::caption(*cli_status_);
  cli_status_->hide();
  cli->addWidget(cli_status_);
  layout->addStretch(1);

  // Only clicked and activated are used. Both fire for user actions only, so the values set
  // programmatically in showSettings and in the failure paths cannot loop back into a handler.
  connect(launch_at_login_, &QCheckBox::clicked, this, &GeneralSettings::launchAtLoginClicked);
  connect(show_in_taskbar_, &QCheckBox::clicked, this, &GeneralSettings::showInTaskbarClicked);
  connect(hotkey_, &QComboBox::activated, this, &GeneralSettings::hotKeyChosen);
  // An index outside kConnectKinds, such as -1, saves nothing. showSettings runs in every case, so
  // the combo always ends up showing the model's value, whatever saveSetting did.
  connect(default_action_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(kConnectKinds.size())) {
      saveSetting(model_, [&](bindings::Settings& s) {
        s.default_action = kConnectKinds[static_cast<std::size_t>(index)];
      });
    }
    showSettings();
  });
  connect(notify_favorites_, &QCheckBox::clicked, this, &GeneralSettings::notifyFavoritesClicked);
  // The stepper does not show the proposed value itself; it changes only when showSettings calls
  // setValue with the model's value.
  connect(interval_, &IntervalStepper::stepped, this, [this](std::uint32_t next) {
    saveSetting(model_, [&](bindings::Settings& s) { s.refresh_interval_secs = next; });
    showSettings();
  });
  connect(install, &QPushButton::clicked, this, &GeneralSettings::installClicked);
  // Every settings change in the model, from this pane or from anywhere else, redraws the default
  // action and the interval.
  connect(&model_, &AppModel::settingsChanged, this, &GeneralSettings::showSettings);
  connect(&HotKeyManager::shared(), &HotKeyManager::takenChanged, this, &GeneralSettings::showHotKeyTaken);
  // Syncs the model-backed controls and the hot key warning once at construction, since neither
  // signal has fired yet.
  showSettings();
  showHotKeyTaken();
}

void GeneralSettings::showStoredHotKey() {
  // A missing stored text is passed on as an empty string. When hotKeyPresetFromRaw returns no
  // preset, index -1 leaves the combo with no entry selected.
  const auto stored = hotKeyPresetFromRaw(utf8(defaults::textValue(defaults::kHotkey).value_or(QString())));
  hotkey_->setCurrentIndex(stored ? static_cast<int>(*stored) : -1);
}

void GeneralSettings::showHotKeyTaken() { hotkey_taken_->setVisible(HotKeyManager::shared().isTaken()); }

// Only the two model-backed controls are redrawn here; the check boxes read their stored values
// once, in the constructor.
void GeneralSettings::showSettings() {
  const bindings::Settings& settings = model_.settings();
  default_action_->setCurrentIndex(static_cast<int>(settings.default_action));
  interval_->setValue(settings.refresh_interval_secs);
}

void GeneralSettings::launchAtLoginClicked(bool on) {
  // setEnabled returns a failure text only on error. A success needs nothing further, because the
  // box already shows the new state.
  if (const auto failure = autostart::setEnabled(on)) {
    model_.showToast("Autostart: " + utf8(*failure), true);
    // Show the real state; setting it is no new change of the user's.
    launch_at_login_->setChecked(autostart::isEnabled());
  }
}

// A preference that could not be stored is not taken into use: its control
// goes back to the stored value (setting it is no new change of the user's).

void GeneralSettings::showInTaskbarClicked(bool show) {
  // Stores the choice first; TaskbarPolicy is switched only after the write succeeds.
  if (const auto failure = defaults::setBool(defaults::kShowDockIcon, show)) {
    model_.showToast(*failure, true);
    show_in_taskbar_->setChecked(defaults::boolValue(defaults::kShowDockIcon, true));
    return;
  }
  TaskbarPolicy::shared().setShowInTaskbar(show);
}

void GeneralSettings::hotKeyChosen(int index) {
  // Guards against -1 and any index past the presets, so the array lookup below stays in range.
  if (index < 0 || index >= static_cast<int>(kHotKeyPresets.size())) return;
  const HotKeyPreset preset = kHotKeyPresets[static_cast<std::size_t>(index)];
  // The preset is stored before HotKeyManager applies it. If storing fails, the combo returns to
  // the stored preset and the active key stays as it was.
  if (const auto failure = defaults::setText(defaults::kHotkey, qs(rawValue(preset)))) {
    model_.showToast(*failure, true);
    showStoredHotKey();
    return;
  }
  HotKeyManager::shared().apply(preset);
}

void GeneralSettings::notifyFavoritesClicked(bool on) {
  if (const auto failure = defaults::setBool(defaults::kNotifyFavorites, on)) {
    model_.showToast(*failure, true);
    notify_favorites_->setChecked(defaults::boolValue(defaults::kNotifyFavorites, false));
    return;
  }
  // Notification permission is requested only when the feature is turned on and that choice was
  // stored.
  if (on) model_.notifier().requestAuthorization();
}

// install_ returns a status text. The label is shown only after the first press, stays visible
// afterwards, and its text can be selected.
void GeneralSettings::installClicked() {
  cli_status_->setText(install_());
  cli_status_->show();
}

} // namespace tdw::app
