/*
 * Builds the tray context menu from the model's snapshot. trayIconMenuSections splits devices into
 * favourites, up to kRecentLimit recents, and the remaining online devices in quick order, with no
 * device in two sections. fillTrayIconMenu clears the menu and adds, for each non-empty section, a
 * disabled title and one submenu per device. The quick connect and settings entries come last. A
 * device submenu offers one connect action per kind and, when the device has an IPv4 address, an
 * entry to copy it.
 */
#include "shell/tray_icon_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "model/colors.h"
#include "model/connect_kinds.h"
#include "model/menu_text.h"
#include "model/qt_text.h"
#include "model/recents.h"
#include "model/symbols.h"

namespace tdw::app {
namespace {

constexpr std::size_t kRecentLimit = 5;

bool contains(const std::vector<const bn::Device*>& list, const std::string& key) {
  return std::any_of(list.begin(), list.end(), [&key](const bn::Device* d) { return d->key == key; });
}

void addDeviceItem(QMenu& menu, AppModel& model, const bn::Device& device) {
  QMenu* submenu = menu.addMenu(statusCircleIcon(device.online), menuText(qs(device.name)));
  QPointer<AppModel> guard(&model);
  for (ConnectKind kind : kConnectKinds) {
    QAction* action = submenu->addAction(symbolIcon(kindSymbol(kind)),
                                         qs(kindId(kind)) + QStringLiteral(" verbinden"));
    // Web stays enabled for offline devices; every other kind needs the device online.
    action->setEnabled(kind == ConnectKind::Web || device.online);
    // With the model as context object, the connection is dropped if the model is destroyed. Only
    // the key is captured, not the device pointer.
    QObject::connect(action, &QAction::triggered, &model, [guard, key = device.key, kind] {
      // The device is looked up again: it may have gone since the menu was built.
      if (!guard) return;
      if (const bn::Device* d = guard->device(key)) guard->connect(*d, kind);
    });
  }
  if (device.ipv4) {
    submenu->addSeparator();
    const QString ip = qs(*device.ipv4);
    QAction* copy = submenu->addAction(QStringLiteral("IP kopieren (%1)").arg(menuText(ip)));
    // The address text is captured by value, so it outlives the menu rebuild.
    QObject::connect(copy, &QAction::triggered, &model, [ip] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      clipboard->clear();
      clipboard->setText(ip);
    });
  }
}

void addSection(QMenu& menu, AppModel& model, const QString& title,
                const std::vector<const bn::Device*>& devices) {
  if (devices.empty()) return;
  // A disabled action serves as the section header.
  menu.addAction(title)->setEnabled(false);
  for (const bn::Device* d : devices) addDeviceItem(menu, model, *d);
  menu.addSeparator();
}

} // namespace

TrayIconMenuSections trayIconMenuSections(const AppModel& model) {
  TrayIconMenuSections sections;
  const auto& snapshot = model.snapshot();
  if (!snapshot) return sections;
  for (const bn::Device& d : snapshot->devices) {
    // The device itself is never listed as a favourite.
    if (d.meta.favorite && !d.is_self) sections.favorites.push_back(&d);
  }
  for (const std::string& key : recents::list()) {
    // Stops at five. For example, recents [a, fav, a, b, c, d, e, f] give a, b, c, d, e.
    if (sections.recent.size() == kRecentLimit) break;
    const bn::Device* d = model.device(key);
    // Skips keys no longer in the snapshot, favourites and repeats.
    if (!d || d->meta.favorite || contains(sections.recent, key)) continue;
    sections.recent.push_back(d);
  }
  std::vector<const bn::Device*> online;
  for (const bn::Device& d : snapshot->devices) {
    if (d.online && !d.is_self && !d.meta.favorite) online.push_back(&d);
  }
  for (const bn::Device* d : AppModel::quickSorted(std::move(online))) {
    // Online devices already shown under recents are left out here.
    if (!contains(sections.recent, d->key)) sections.online.push_back(d);
  }
  return sections;
}

void fillTrayIconMenu(QMenu& menu, AppModel& model, const TrayIconMenuActions& actions) {
  menu.clear();
  const TrayIconMenuSections sections = trayIconMenuSections(model);
  addSection(menu, model, QStringLiteral("Favoriten"), sections.favorites);
  addSection(menu, model, QStringLiteral("Zuletzt verwendet"), sections.recent);
  if (!sections.online.empty()) {
    QMenu* online = menu.addMenu(QStringLiteral("Online (%1)").arg(sections.online.size()));
    for (const bn::Device* d : sections.online) addDeviceItem(*online, model, *d);
    menu.addSeparator();
  }
  QObject::connect(menu.addAction(QStringLiteral("Schnellverbindung …")), &QAction::triggered, &menu,
                   [open = actions.openQuickConnect] { if (open) open(); });
  QObject::connect(menu.addAction(QStringLiteral("Einstellungen …")), &QAction::triggered, &menu,
                   [open = actions.openSettings] { if (open) open(); });
}

QIcon statusCircleIcon(bool online) {
  // 28×28 pixels at ratio 2 give a 14×14 logical icon; the 7-wide circle at 3.5 is centred on 7,7.
  QPixmap pixmap(28, 28);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(3.5, 3.5, 7, 7);
  if (online) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::online());
  } else {
    painter.setPen(QPen(colors::offline(), 1.2));
    painter.setBrush(Qt::NoBrush);
  }
  painter.drawEllipse(circle);
  return QIcon(pixmap);
}

} // namespace tdw::app
