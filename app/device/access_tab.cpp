/*
 * Builds the device dialog's access tab: the credentials section, a connection form with the
 * default action, SSH user and three port fields, and buttons that install an SSH key or copy the
 * SSH command. Every user edit goes into the shared MetaDraft through draft_.edit, never straight
 * into the model. The model's settingsChanged keeps the label of the "as global" entry current,
 * and setDevice refreshes the device copy the buttons act on.
 */
#include "device/access_tab.h"

#include <QVBoxLayout>

#include "device/access_fields.h"
#include "device/credentials_section.h"
#include "device/form_section.h"
#include "device/meta_draft.h"
#include "model/app_model.h"
#include "model/connect_kinds.h"
#include "model/device_meta_ops.h"
#include "model/qt_text.h"

namespace tdw::app {

AccessTab::AccessTab(AppModel& model, const bn::Device& device, MetaDraft& draft, QWidget* parent)
    : QWidget(parent), model_(model), device_(device), draft_(draft) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  credentials_ = new CredentialsSection(model_, device_, this);
  column->addWidget(credentials_);

  auto* connection = new FormSection(QStringLiteral("Verbindung"), this);
  default_action_ = new QComboBox;
  // Index 0 stands for following the global default; each connect kind sits at its position in
  // kConnectKinds plus one.
  default_action_->addItem(QString());
  for (ConnectKind kind : kConnectKinds) default_action_->addItem(qs(kindId(kind)));
  const auto& chosen = draft_.value().default_action;
  // The stored kind's enumerator value plus one selects its entry, while edits map back through
  // kConnectKinds, so both rely on that array listing the kinds in enumerator order.
  default_action_->setCurrentIndex(chosen ? static_cast<int>(*chosen) + 1 : 0);
  // Entry 0 gets its label before the combo is shown.
  updateGlobalEntry();
  connection->addRow(QStringLiteral("Standardaktion"), default_action_);
  // activated fires only on a user's choice, so the selection set above writes nothing into the
  // draft.
  connect(default_action_, &QComboBox::activated, this, [this](int index) {
    draft_.edit([index](bn::DeviceMeta& meta) {
      meta.default_action = index == 0 ? std::nullopt
                                       : std::optional<bn::ConnectKind>(kConnectKinds[static_cast<std::size_t>(index - 1)]);
    });
  });
  // Changing the global default relabels entry 0 while the tab is open.
  connect(&model_, &AppModel::settingsChanged, this, &AccessTab::updateGlobalEntry);

  ssh_user_ = new QLineEdit(textFromOptional(draft_.value().ssh_user));
  ssh_user_->setPlaceholderText(QStringLiteral("aus den Zugangsdaten"));
  ssh_user_->setAlignment(Qt::AlignRight);
  connection->addRow(QStringLiteral("SSH-Benutzer"), ssh_user_);
  connect(ssh_user_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // An emptied field stores absent, which lets the placeholder show and the user come from the
    // credentials again.
    draft_.edit([&text](bn::DeviceMeta& meta) { meta.ssh_user = optionalFromText(text); });
  });

  // The placeholder shows the usual port of each kind, which applies while no override is stored.
  ssh_port_ = addPortField(*connection, QStringLiteral("SSH-Port"), QStringLiteral("22"), &bn::DeviceMeta::ssh_port);
  vnc_port_ = addPortField(*connection, QStringLiteral("VNC-Port"), QStringLiteral("5900"), &bn::DeviceMeta::vnc_port);
  rdp_port_ = addPortField(*connection, QStringLiteral("RDP-Port"), QStringLiteral("3389"), &bn::DeviceMeta::rdp_port);
  column->addWidget(connection);

  auto* ssh = new FormSection(QString(), this);
  copy_key_ = new QPushButton(QStringLiteral("SSH-Schlüssel hinterlegen …"));
  copy_command_ = new QPushButton(QStringLiteral("SSH-Befehl kopieren"));
  for (QPushButton* button : {copy_key_, copy_command_}) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0px;"));
    ssh->addWideRow(button);
  }
  ssh->setFooter(QStringLiteral("Mit hinterlegtem SSH-Schlüssel brauchst du künftig kein Passwort mehr."));
  // Acts on device_ as it is at click time, which setDevice keeps current.
  connect(copy_key_, &QPushButton::clicked, this, [this] { model_.copySSHKey(device_); });
  connect(copy_command_, &QPushButton::clicked, this,
          [this] { device_meta::copySshCommand(model_, device_.key); });
  column->addWidget(ssh);
  column->addStretch(1);
  // Run last because it needs copy_key_ to exist; it sets whether the key button is enabled.
  setDevice(device);
}

QLineEdit* AccessTab::addPortField(FormSection& section, const QString& title, const QString& standard,
                                   std::optional<std::uint16_t> bn::DeviceMeta::*field) {
  // The field is chosen through a member pointer, so the three port rows share this code; the
  // initial text comes from the draft.
  auto* edit = new QLineEdit(portText(draft_.value().*field));
  edit->setPlaceholderText(standard);
  edit->setAlignment(Qt::AlignRight);
  section.addRow(title, edit);
  connect(edit, &QLineEdit::textEdited, this, [this, edit, field](const QString& text) {
    const std::optional<std::uint16_t> port = portFromText(text);
    // The draft stores what was parsed, not what was typed: none for empty, invalid or 0.
    draft_.edit([&](bn::DeviceMeta& meta) { meta.*field = port; });
    // The field shows what was stored: letters and invalid numbers do not stay.
    const QString stored = portText(port);
    // E.g. "22a" stores 22 and the field becomes "22"; "0" or "70000" stores nothing and empties
    // it. setText does not emit textEdited, so this does not run again.
    if (stored != text) edit->setText(stored);
  });
  return edit;
}

void AccessTab::setDevice(const bn::Device& device) {
  device_ = device;
  // Installing a key needs the device to be online, so the button follows that state.
  copy_key_->setEnabled(device_.online);
}

void AccessTab::updateGlobalEntry() {
  // Shows which kind applies with no override, e.g. "Wie global (ssh)" if the global default's
  // kind id reads "ssh".
  default_action_->setItemText(0, QStringLiteral("Wie global (%1)").arg(qs(kindId(model_.settings().default_action))));
}

QLineEdit* AccessTab::portField(bn::ConnectKind kind) const {
  switch (kind) {
  case bn::ConnectKind::Ssh: return ssh_port_;
  case bn::ConnectKind::Vnc: return vnc_port_;
  case bn::ConnectKind::Rdp: return rdp_port_;
  // Only SSH, VNC and RDP have a port field; any other kind gives nullptr, which callers must
  // check.
  default: return nullptr;
  }
}

} // namespace tdw::app
