// The per-device actions menu: entries, enabled rules and what they do.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "device/device_actions_menu.h"
#include "support/model_fixture.h"
#include "support/stub_window_router.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;
using testing::makeSnapshot;
using testing::StubWindowRouter;

// Flattens only the top level of a menu into its texts, with "---" for each separator, so a whole
// order can be compared in one expectation. A submenu appears by its own title only.
QStringList texts(const QMenu& menu) {
  QStringList list;
  for (QAction* a : menu.actions()) list << (a->isSeparator() ? QStringLiteral("---") : a->text());
  return list;
}

// Searches depth-first through the menu and its submenus for the first action whose text matches
// exactly. It returns null when nothing matches, and submenu relies on that.
QAction* entry(const QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions()) {
    if (a->text() == text) return a;
    if (a->menu()) {
      if (QAction* inner = entry(*a->menu(), text)) return inner;
    }
  }
  return nullptr;
}

// Finds a submenu by its title through entry. It returns null both when no entry matches and when
// the matching entry has no menu.
QMenu* submenu(const QMenu& menu, const QString& title) {
  QAction* a = entry(menu, title);
  return a ? a->menu() : nullptr;
}

class ActionsMenu : public testing::ModelTest {};

// The same checks run for an online and an offline device. The entry order does not change with
// the state. Online, all 10 non-separator entries are enabled. Offline, only the browser entry,
// copy, favourites and the main-window entry stay usable. So SSH, VNC, RDP and SFTP connects, ping
// and key upload all need the device online.
TEST_F(ActionsMenu, EntriesInOrderWithTheirEnabledRules) {
  for (bool online : {true, false}) {
    bn::Device d = makeDevice("hs/1", "box", online);
    DeviceActionsMenu menu(model(), d);
    EXPECT_EQ(texts(menu), (QStringList{"SSH verbinden", "VNC verbinden", "RDP verbinden", "Im Browser öffnen",
                                        "SFTP verbinden", "---", "Kopieren", "Zu Favoriten", "Ping",
                                        "SSH-Schlüssel hinterlegen …", "---", "Im Hauptfenster zeigen"}));
    QStringList enabled;
    for (QAction* a : menu.actions()) {
      if (!a->isSeparator() && a->isEnabled()) enabled << a->text();
    }
    if (online) {
      EXPECT_EQ(enabled.size(), 10);
    } else {
      EXPECT_EQ(enabled, (QStringList{"Im Browser öffnen", "Kopieren", "Zu Favoriten", "Im Hauptfenster zeigen"}));
    }
  }
}

// The fake core records each connect's arguments in call order: the device key, the kind's name
// and a marker for options. A plain connect entry passes none.
TEST_F(ActionsMenu, ConnectEntriesConnectWithTheirKind) {
  bn::Device d = makeDevice("hs/1", "box");
  DeviceActionsMenu menu(model(), d);
  entry(menu, "RDP verbinden")->trigger();
  entry(menu, "Im Browser öffnen")->trigger();
  ASSERT_EQ(core().connects.size(), 2u);
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/1", "rdp", "no-options"}));
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/1", "web", "no-options"}));
}

// A device without web links gets no submenu. In a menu text each ampersand is doubled so Qt does
// not read it as a mnemonic, while iconText keeps the title literally. A link with an empty title
// shows its URL, placeholder included.
TEST_F(ActionsMenu, WebLinksOpenTheirOwnAddressAndShowTitlesLiterally) {
  bn::Device d = makeDevice("hs/1", "box");
  DeviceActionsMenu without(model(), d);
  EXPECT_EQ(submenu(without, "Web-Links"), nullptr);

  d.meta.web_links = {{"Admin & Co", "https://{host}/admin"}, {"", "http://{host}:8080"},
                      {"Datei", "file:///etc/passwd"}};
  DeviceActionsMenu menu(model(), d);
  QMenu* links = submenu(menu, "Web-Links");
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(texts(*links), (QStringList{"Admin && Co", "http://{host}:8080", "Datei"}));
  EXPECT_EQ(links->actions()[0]->iconText(), "Admin & Co");

  // The http link connects as kind web with options set, unlike the plain browser entry.
  links->actions()[1]->trigger();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/1", "web", "options"}));

  // Only http and https reach the desktop's URL handler.
  links->actions()[2]->trigger();
  // The file URL is refused before it reaches the core, and the error toast quotes it.
  EXPECT_TRUE(core().connects.empty());
  ASSERT_TRUE(model().toast());
  EXPECT_TRUE(model().toast()->is_error);
  EXPECT_NE(model().toast()->message.find("file:///etc/passwd"), std::string::npos);
}

// Only the IPv4 entry shows its address in the text; the IPv6 and DNS-name entries do not. An
// address entry appears only when the device has that value. The SSH-command entry remains even
// with no address at all, because the core builds it.
TEST_F(ActionsMenu, CopyEntriesFollowTheAddressesThatExist) {
  bn::Device d = makeDevice("hs/1", "box");
  d.ipv4 = "100.64.0.7";
  d.ipv6 = "fd7a::7";
  DeviceActionsMenu full(model(), d);
  EXPECT_EQ(texts(*submenu(full, "Kopieren")),
            (QStringList{"IPv4 100.64.0.7", "IPv6", "DNS-Name", "SSH-Befehl"}));

  entry(full, "IPv4 100.64.0.7")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "100.64.0.7");
  EXPECT_EQ(model().toast()->message, "IP kopiert");

  d.ipv4.reset();
  d.ipv6.reset();
  d.dns_name.clear();
  DeviceActionsMenu bare(model(), d);
  EXPECT_EQ(texts(*submenu(bare, "Kopieren")), QStringList{"SSH-Befehl"});
}

// A failure takes the same path as on the access tab: the core's message becomes the toast word
// for word, and the clipboard is left as it was.
TEST_F(ActionsMenu, SshCommandIsCopiedOrItsFailureShown) {
  bn::Device d = makeDevice("hs/1", "box");
  DeviceActionsMenu menu(model(), d);
  entry(menu, "SSH-Befehl")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "ssh root@100.64.0.1");
  EXPECT_EQ(model().toast()->message, "SSH-Befehl kopiert");

  QApplication::clipboard()->setText("before");
  core().failures.emplace("ssh_command", bn::CoreError(bn::ErrorKind::NotFound, "Nicht gefunden: Keine Adresse"));
  entry(menu, "SSH-Befehl")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(model().toast()->message, "Nicht gefunden: Keine Adresse");
  EXPECT_TRUE(model().toast()->is_error);
}

// The toggle must keep metadata the core stored after the menu was built. The alias saved later
// survives, and only the favourite flag changes. The model's snapshot is updated in place and no
// toast appears. A menu built from the updated device offers removal instead of adding.
TEST_F(ActionsMenu, FavouriteToggleKeepsMetadataSavedSinceTheMenuWasBuilt) {
  bn::Device d = makeDevice("hs/1", "box");
  core().snapshot_value = makeSnapshot({d});
  model().setSnapshot(core().snapshot_value);
  DeviceActionsMenu menu(model(), d);

  // The inspector saved an alias after the menu's snapshot was taken.
  bn::DeviceMeta saved;
  saved.alias = "Werkbank";
  core().metas["hs/1"] = saved;

  entry(menu, "Zu Favoriten")->trigger();
  EXPECT_TRUE(core().metas["hs/1"].favorite);
  EXPECT_EQ(core().metas["hs/1"].alias, "Werkbank");
  EXPECT_TRUE(model().snapshot()->devices[0].meta.favorite);
  EXPECT_FALSE(model().toast());

  bn::Device favorite = model().snapshot()->devices[0];
  DeviceActionsMenu again(model(), favorite);
  EXPECT_NE(entry(again, "Aus Favoriten entfernen"), nullptr);
}

// With "save_device_meta" failing, the snapshot's favourite flag stays false, so the snapshot
// changes only after a successful save. The core's message is shown as an error toast.
TEST_F(ActionsMenu, FailedFavouriteSaveLeavesEveryListAsItWas) {
  bn::Device d = makeDevice("hs/1", "box");
  model().setSnapshot(makeSnapshot({d}));
  core().failures.emplace("save_device_meta", bn::CoreError(bn::ErrorKind::Config, "Schreiben fehlgeschlagen"));
  DeviceActionsMenu menu(model(), d);
  entry(menu, "Zu Favoriten")->trigger();
  EXPECT_FALSE(model().snapshot()->devices[0].meta.favorite);
  EXPECT_EQ(model().toast()->message, "Schreiben fehlgeschlagen");
  EXPECT_TRUE(model().toast()->is_error);
}

// A search is set beforehand so the test can see that showing the device in the main window clears
// it and selects the key. The stub router records the window id each open request names, here
// "main".
TEST_F(ActionsMenu, PingKeyAndMainWindowGoThroughTheModel) {
  bn::Device d = makeDevice("hs/7", "box");
  model().setSearch("x");
  std::vector<std::string> opened;
  StubWindowRouter router(model(), {.open_window = [&](const std::string& id) { opened.push_back(id); }});
  DeviceActionsMenu menu(model(), d);
  entry(menu, "Ping")->trigger();
  entry(menu, "SSH-Schlüssel hinterlegen …")->trigger();
  entry(menu, "Im Hauptfenster zeigen")->trigger();
  EXPECT_EQ(core().pings.size(), 1u);
  EXPECT_EQ(core().ssh_key_copies.size(), 1u);
  EXPECT_EQ(model().selection(), "hs/7");
  EXPECT_EQ(model().search(), "");
  EXPECT_EQ(opened, std::vector<std::string>{"main"});
}

// The model is created without a core, given only an error text. Address entries still copy,
// because the addresses come from the device value itself. The core-backed entries do nothing and
// raise no toast.
TEST_F(ActionsMenu, WithoutACoreAddressesStillCopy) {
  auto bare = makeModelWithoutCore("kaputt");
  bn::Device d = makeDevice("hs/1", "box");
  d.ipv4 = "100.64.0.9";
  DeviceActionsMenu menu(*bare, d);
  entry(menu, "SSH-Befehl")->trigger();
  entry(menu, "Zu Favoriten")->trigger();
  EXPECT_FALSE(bare->toast());
  entry(menu, "IPv4 100.64.0.9")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "100.64.0.9");
}

} // namespace
} // namespace tdw::app
