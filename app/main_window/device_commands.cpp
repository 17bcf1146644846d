/*
 * Fills the given menu with the per-device actions and wires them to the model. The object is
 * parented to the menu, so it lives exactly as long as the menu. Every action looks up the
 * selected device when triggered instead of holding a device, so a replaced snapshot never leaves
 * a stale pointer behind. update re-enables the actions and rewords the favourite entry whenever
 * the selection or snapshot changes.
 */
#include "main_window/device_commands.h"

#include "model/app_model.h"
#include "model/connect_kinds.h"
#include "model/device_meta_ops.h"

namespace tdw::app {
namespace {

const char* connectTitle(ConnectKind kind) {
  switch (kind) {
  case ConnectKind::Ssh: return "SSH verbinden";
  case ConnectKind::Vnc: return "VNC verbinden";
  case ConnectKind::Rdp: return "Remotedesktop verbinden";
  case ConnectKind::Web: return "Im Browser öffnen";
  case ConnectKind::Sftp: return "SFTP öffnen";
  }
  // Reached only for a value outside the enumerators, which would give an empty title.
  return "";
}

} // namespace

DeviceCommands::DeviceCommands(AppModel& model, QMenu& menu) : QObject(&menu), model_(model) {
  // One action per connect kind, stored at the same index as in kConnectKinds.
  for (std::size_t i = 0; i < kConnectKinds.size(); ++i) {
    const ConnectKind kind = kConnectKinds[i];
    connect_[i] = menu.addAction(QString::fromUtf8(connectTitle(kind)));
    // The shortcut follows the position: index 0 gets Ctrl+1, and index 2 (Qt::Key_1 + 2) gets
    // Ctrl+3.
    connect_[i]->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(i))));
    QObject::connect(connect_[i], &QAction::triggered, this, [this, kind] {
      // If the selection no longer names a device, the trigger does nothing.
      if (const bn::Device* d = model_.device(model_.selection())) model_.connect(*d, kind);
    });
  }
  menu.addSeparator();
  copy_ip_ = menu.addAction(QStringLiteral("IP kopieren"));
  copy_ip_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  QObject::connect(copy_ip_, &QAction::triggered, this, [this] {
    const bn::Device* d = model_.device(model_.selection());
    // Copies only when the device has an IPv4 address.
    if (d && d->ipv4) model_.copy(*d->ipv4, "IP");
  });
  copy_ssh_ = menu.addAction(QStringLiteral("SSH-Befehl kopieren"));
  QObject::connect(copy_ssh_, &QAction::triggered, this, &DeviceCommands::copySshCommand);
  favorite_ = menu.addAction(QStringLiteral("Zu Favoriten"));
  favorite_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  QObject::connect(favorite_, &QAction::triggered, this, &DeviceCommands::toggleFavorite);
  ping_ = menu.addAction(QStringLiteral("Ping"));
  ping_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  QObject::connect(ping_, &QAction::triggered, this, [this] {
    if (const bn::Device* d = model_.device(model_.selection())) model_.ping(*d);
  });

  QObject::connect(&model_, &AppModel::selectionChanged, this, &DeviceCommands::update);
  QObject::connect(&model_, &AppModel::snapshotChanged, this, &DeviceCommands::update);
  update();
}

void DeviceCommands::update() {
  const bn::Device* d = model_.device(model_.selection());
  // Every action is disabled when the selection names no device of the current snapshot.
  for (QAction* action : connect_) action->setEnabled(d != nullptr);
  for (QAction* action : {copy_ip_, copy_ssh_, favorite_, ping_}) action->setEnabled(d != nullptr);
  // The label follows the favourite flag, so the same action both adds and removes.
  favorite_->setText(d && d->meta.favorite ? QStringLiteral("Aus Favoriten entfernen")
                                           : QStringLiteral("Zu Favoriten"));
}

void DeviceCommands::copySshCommand() {
  if (const bn::Device* d = model_.device(model_.selection())) device_meta::copySshCommand(model_, d->key);
}

void DeviceCommands::toggleFavorite() {
  if (const bn::Device* d = model_.device(model_.selection())) device_meta::toggleFavorite(model_, d->key);
}

} // namespace tdw::app
