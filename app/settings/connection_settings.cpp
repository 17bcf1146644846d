/*
 * Builds the connection settings pane as three form sections, SSH, VNC and detection, inside one
 * vertical layout. Each control is wired to a lambda that writes one field of the settings through
 * saveSetting and then calls showSettings, which rewrites every control from the stored settings.
 * The model's settingsChanged and snapshotChanged signals keep the pane current. The port list is
 * handled apart from the rest: it is filled when the pane is shown and parsed and stored on Return
 * or when the pane is hidden.
 */
#include "kit/style.h"
#include "settings/connection_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/qt_text.h"
#include "model/quality_levels.h"
#include "model/settings_ops.h"
#include "settings/pane_style.h"
#include "settings/probe_ports.h"

namespace tdw::app {
namespace {

namespace bn = tdw::bindings;

// Adds a titled section to the pane and returns a form for it whose fields take the full width.
QFormLayout* sectionForm(QVBoxLayout& layout, const QString& title) {
  auto* form = new QFormLayout(pane_style::addSection(layout, title));
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return form;
}

// The object name lets the control be looked up by name; the same holds in picker below.
QCheckBox* toggle(const char* name, const QString& text) {
  auto* box = new QCheckBox(text);
  box->setObjectName(QLatin1String(name));
  return box;
}

QComboBox* picker(const char* name, const QStringList& entries) {
  auto* box = new QComboBox;
  box->setObjectName(QLatin1String(name));
  box->addItems(entries);
  return box;
}

} // namespace

// choose_app_ starts as chooseVncApp; setAppChooserForTest can replace it before "Wählen …" is
// clicked.
ConnectionSettings::ConnectionSettings(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      choose_app_(chooseVncApp),
      terminal_(picker("terminal", {QStringLiteral("Terminal"), QStringLiteral("iTerm2 (nicht unter Linux)"),
                                    QStringLiteral("Ghostty"), QStringLiteral("Warp (nicht unter Linux)"),
                                    QStringLiteral("Eigener Befehl …")})),
      custom_command_(
          pane_style::textField("terminalCustomCommand", QStringLiteral("alacritty -e {script}"))),
      ssh_user_(pane_style::textField("sshDefaultUser", QStringLiteral("z. B. root"))),
      ssh_args_(pane_style::textField("sshExtraArgs", QStringLiteral("-A -o ServerAliveInterval=30"))),
      accept_host_keys_(
          toggle("sshAcceptNewHostKeys", QStringLiteral("Neue Host-Keys automatisch akzeptieren"))),
      vnc_handler_(
          picker("vncHandler", {QStringLiteral("Eingebauter Viewer (schnell)"),
                                QStringLiteral("VNC-Programm des Systems"), QStringLiteral("Andere App …")})),
      app_row_(new QWidget),
      app_name_(style::plainLabel(QString())),
      quality_(new QComboBox),
      scale_to_fit_(toggle("vncScaleToFit", QStringLiteral("An Fenstergröße anpassen"))),
      command_as_ctrl_(
          toggle("vncCommandAsCtrl", QStringLiteral("Super als Strg senden (für Windows/Linux)"))),
      ports_(pane_style::textField("probePorts", QString())),
      tailscale_path_(pane_style::textField("tailscalePath", QString())) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 12, 20, 16);
  layout->setSpacing(6);

  ssh_form_ = sectionForm(*layout, QStringLiteral("SSH"));
  ssh_form_->addRow(QStringLiteral("Terminal"), terminal_);
  ssh_form_->addRow(QStringLiteral("Befehl"), custom_command_);
  ssh_form_->addRow(QStringLiteral("Standard-Benutzer"), ssh_user_);
  ssh_form_->addRow(QStringLiteral("Zusätzliche Argumente"), ssh_args_);
  ssh_form_->addRow(accept_host_keys_);
  ssh_form_->addRow(pane_style::note(QStringLiteral(
      "Im Tailnet sind Geräte bereits per WireGuard authentifiziert. Geänderte Host-Keys werden weiterhin "
      "abgelehnt.")));

  vnc_form_ = sectionForm(*layout, QStringLiteral("VNC"));
  vnc_form_->addRow(QStringLiteral("Öffnen mit"), vnc_handler_);
  auto* app_layout = new QHBoxLayout(app_row_);
  app_layout->setContentsMargins(0, 0, 0, 0);
  app_name_->setObjectName(QStringLiteral("vncApp"));
  pane_style::tone(*app_name_, style::Role::Secondary);
  app_layout->addWidget(app_name_, 1);
  auto* choose = new QPushButton(QStringLiteral("Wählen …"));
  choose->setObjectName(QStringLiteral("chooseVncApp"));
  app_layout->addWidget(choose);
  vnc_form_->addRow(app_row_);
  quality_->setObjectName(QStringLiteral("vncQuality"));
  // The combo entries follow kQualityLevels one to one, so a combo index is also an index into
  // that table.
  for (const QualityLevel& level : kQualityLevels) quality_->addItem(QString::fromUtf8(level.title));
  vnc_form_->addRow(QStringLiteral("Bildqualität"), quality_);
  vnc_form_->addRow(scale_to_fit_);
  vnc_form_->addRow(command_as_ctrl_);

  QFormLayout* detect = sectionForm(*layout, QStringLiteral("Erkennung"));
  detect->addRow(QStringLiteral("Geprüfte Ports"), ports_);
  detect->addRow(pane_style::note(QStringLiteral(
      "Kommagetrennt. Tidewell prüft diese Ports bei Online-Geräten und zeigt passende Aktionen an.")));
  detect->addRow(QStringLiteral("Tailscale-CLI"), tailscale_path_);
  layout->addStretch(1);
  // Aligns the label columns of all three sections, so the fields start at the same x position.
  pane_style::alignLabelColumns({ssh_form_, vnc_form_, detect});

  // Every change is stored at once and the controls then show the stored
  // settings again (the old value when nothing was stored).
  auto store = [this](auto change) {
    saveSetting(model_, change);
    showSettings();
  };
  // activated fires only on a user choice, not on setCurrentIndex in showSettings, so showing the
  // settings never stores them again. The cast relies on the entry order matching the TerminalApp
  // values.
  connect(terminal_, &QComboBox::activated, this, [store](int index) {
    if (index >= 0) store([&](bn::Settings& s) { s.terminal = static_cast<bn::TerminalApp>(index); });
  });
  // textEdited is emitted for typing only, not for text set from code, so refreshing the field
  // does not cause another save.
  connect(custom_command_, &QLineEdit::textEdited, this, [store](const QString& text) {
    store([&](bn::Settings& s) { s.terminal_custom_command = utf8(text); });
  });
  connect(ssh_user_, &QLineEdit::textEdited, this,
          [store](const QString& text) { store([&](bn::Settings& s) { s.ssh_default_user = utf8(text); }); });
  connect(ssh_args_, &QLineEdit::textEdited, this,
          [store](const QString& text) { store([&](bn::Settings& s) { s.ssh_extra_args = utf8(text); }); });
  // clicked, unlike toggled, is not emitted by setChecked, so showSettings can set the box without
  // storing anything.
  connect(accept_host_keys_, &QCheckBox::clicked, this,
          [store](bool on) { store([&](bn::Settings& s) { s.ssh_accept_new_host_keys = on; }); });
  connect(vnc_handler_, &QComboBox::activated, this, [store](int index) {
    // As with the terminal, the cast needs the three entries in VncHandler order.
    if (index >= 0) store([&](bn::Settings& s) { s.vnc_handler = static_cast<bn::VncHandler>(index); });
  });
  connect(choose, &QPushButton::clicked, this, &ConnectionSettings::chooseApp);
  connect(quality_, &QComboBox::activated, this, [store](int index) {
    // A combo index of -1, or any other index outside the table, stores nothing.
    if (index < 0 || index >= static_cast<int>(kQualityLevels.size())) return;
    const std::uint8_t value = kQualityLevels[static_cast<std::size_t>(index)].value;
    store([&](bn::Settings& s) { s.vnc_quality = value; });
  });
  connect(scale_to_fit_, &QCheckBox::clicked, this,
          [store](bool on) { store([&](bn::Settings& s) { s.vnc_scale_to_fit = on; }); });
  connect(command_as_ctrl_, &QCheckBox::clicked, this,
          [store](bool on) { store([&](bn::Settings& s) { s.vnc_command_as_ctrl = on; }); });
  // The port list has no textEdited handler; partial input such as "22," is only parsed on Return
  // or when the pane is hidden.
  connect(ports_, &QLineEdit::returnPressed, this, &ConnectionSettings::savePorts);
  connect(tailscale_path_, &QLineEdit::textEdited, this,
          [store](const QString& text) { store([&](bn::Settings& s) { s.tailscale_path = utf8(text); }); });
  connect(&model_, &AppModel::settingsChanged, this, &ConnectionSettings::showSettings);
  // The CLI path that the snapshot reports is shown as the placeholder of the Tailscale field.
  connect(&model_, &AppModel::snapshotChanged, this, &ConnectionSettings::showCliPlaceholder);
  showSettings();
  showCliPlaceholder();
}

void ConnectionSettings::showSettings() {
  const bn::Settings& s = model_.settings();
  // The enum value is used directly as the combo index, the inverse of the cast in the activated
  // handler.
  terminal_->setCurrentIndex(static_cast<int>(s.terminal));
  // The command row is visible only while the terminal is the custom one.
  ssh_form_->setRowVisible(custom_command_, s.terminal == bn::TerminalApp::Custom);
  pane_style::showText(*custom_command_, s.terminal_custom_command);
  pane_style::showText(*ssh_user_, s.ssh_default_user);
  pane_style::showText(*ssh_args_, s.ssh_extra_args);
  accept_host_keys_->setChecked(s.ssh_accept_new_host_keys);

  vnc_handler_->setCurrentIndex(static_cast<int>(s.vnc_handler));
  vnc_form_->setRowVisible(app_row_, s.vnc_handler == bn::VncHandler::App);
  // Only the file name of the chosen app is shown, for example "vncviewer" for
  // "/usr/bin/vncviewer".
  app_name_->setText(s.vnc_app_path.empty() ? QStringLiteral("Keine App gewählt")
                                            : QFileInfo(qs(s.vnc_app_path)).fileName());
  // The quality, scaling and Super-key rows apply only to the built-in viewer and are hidden for
  // the other handlers.
  const bool builtin = s.vnc_handler == bn::VncHandler::Builtin;
  vnc_form_->setRowVisible(quality_, builtin);
  vnc_form_->setRowVisible(scale_to_fit_, builtin);
  vnc_form_->setRowVisible(command_as_ctrl_, builtin);
  // A stored quality that matches no level leaves the index at -1, and the combo then shows no
  // entry.
  int quality = -1;
  for (std::size_t i = 0; i < kQualityLevels.size(); ++i) {
    if (kQualityLevels[i].value == s.vnc_quality) quality = static_cast<int>(i);
  }
  quality_->setCurrentIndex(quality);
  scale_to_fit_->setChecked(s.vnc_scale_to_fit);
  command_as_ctrl_->setChecked(s.vnc_command_as_ctrl);
  pane_style::showText(*tailscale_path_, s.tailscale_path);
}

void ConnectionSettings::showCliPlaceholder() {
  const auto& snapshot = model_.snapshot();
  // Both a missing path and an empty path fall back to the "automatisch" placeholder.
  const bool known = snapshot && snapshot->local.cli_path && !snapshot->local.cli_path->empty();
  tailscale_path_->setPlaceholderText(known ? qs(*snapshot->local.cli_path) : QStringLiteral("automatisch"));
}

void ConnectionSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows, such as restoring a minimised window, are skipped, so port text typed but
  // not yet saved is not overwritten.
  if (event->spontaneous()) return;
  ports_->setText(probe_ports::format(model_.settings().probe_ports));
}

void ConnectionSettings::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Only a non-spontaneous hide saves, for example switching to another pane; minimising the
  // window does not.
  if (event->spontaneous()) return;
  savePorts();
}

void ConnectionSettings::savePorts() {
  const std::vector<std::uint16_t> ports = probe_ports::read(ports_->text());
  // When the text yields no port at all, nothing is stored, so clearing the field or typing
  // nonsense keeps the stored list.
  if (ports.empty()) return;
  saveSetting(model_, [&](bn::Settings& s) { s.probe_ports = ports; });
}

void ConnectionSettings::chooseApp() {
  // The chooser may call back after the pane is gone; the QPointer turns the callback into a no-op
  // in that case.
  QPointer<ConnectionSettings> self(this);
  choose_app_(this, [self](const QString& path) {
    if (!self) return;
    // The controls are refreshed only when saveSetting reports success.
    if (saveSetting(self->model_, [&](bn::Settings& s) { s.vnc_app_path = utf8(path); })) self->showSettings();
  });
}

} // namespace tdw::app
