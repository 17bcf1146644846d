// The tray icon's context menu and the "Gerät" menu over a fake core.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "main_window/device_commands.h"
#include "model/recents.h"
#include "shell/tray_icon_menu.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// Device names in section order, so a section compares with a plain vector.
std::vector<std::string> names(const std::vector<const bn::Device*>& devices) {
  std::vector<std::string> result;
  for (const bn::Device* d : devices) result.push_back(d->name);
  return result;
}

// Menu contents as text with separators as "---", so order and separators are checked in one
// comparison.
QStringList titles(const QMenu& menu) {
  QStringList result;
  for (QAction* action : menu.actions()) {
    result << (action->isSeparator() ? QStringLiteral("---") : action->text());
  }
  return result;
}

// Nine devices: hs/1 this computer, hs/2 the favourite, hs/3 to hs/9 hosts; devices[4] is hs/5,
// made offline with IPv4 100.64.0.5.
class TrayIconMenu : public ModelTest {
 protected:
  void SetUp() override {
    bn::Device self = makeDevice("hs/1", "this", true);
    self.is_self = true;
    bn::Device fav = makeDevice("hs/2", "fav", true);
    fav.meta.favorite = true;
    std::vector<bn::Device> devices = {self, fav};
    for (int i = 3; i <= 9; ++i) devices.push_back(makeDevice("hs/" + std::to_string(i), "host" + std::to_string(i)));
    devices[4].online = false; // hs/5
    devices[4].ipv4 = "100.64.0.5";
    model().setSnapshot(makeSnapshot(devices));
  }
};

TEST_F(TrayIconMenu, SectionsFavouritesRecentAndOnline) {
  // Each add makes its key the newest, so hs/1 ends up first.
  for (const char* key : {"hs/9", "hs/8", "hs/7", "hs/6", "hs/5", "hs/2", "gone/1", "hs/1"}) {
    recents::add(key);
  }
  // Newest first: hs/1 (this computer), gone/1 (skipped), hs/2 (favourite), hs/5 … hs/9.
  const TrayIconMenuSections sections = trayIconMenuSections(model());
  EXPECT_EQ(names(sections.favorites), (std::vector<std::string>{"fav"}));
  // Recent skips gone/1 (not in the snapshot) and hs/2 (already a favourite) and stops after five,
  // so host9 falls through to the online section with host3 and host4.
  EXPECT_EQ(names(sections.recent), (std::vector<std::string>{"this", "host5", "host6", "host7", "host8"}));
  EXPECT_EQ(names(sections.online), (std::vector<std::string>{"host3", "host4", "host9"}));

  // Marking this computer a favourite still leaves only "fav" in the favourites.
  bn::Snapshot snapshot = *model().snapshot();
  snapshot.devices[0].meta.favorite = true;
  model().setSnapshot(snapshot);
  EXPECT_EQ(names(trayIconMenuSections(model()).favorites), (std::vector<std::string>{"fav"}))
      << "never this computer";
}

TEST_F(TrayIconMenu, MenuItemsAndTheirRules) {
  recents::add("hs/5");
  QMenu menu;
  int quick = 0;
  // The first callback counts quick-connect triggers; the second is left null.
  fillTrayIconMenu(menu, model(), TrayIconMenuActions{[&] { ++quick; }, nullptr});
  const QStringList top = titles(menu);
  EXPECT_EQ(top.first(), QStringLiteral("Favoriten"));
  EXPECT_TRUE(top.contains(QStringLiteral("Zuletzt verwendet")));
  // Six online devices remain here: hosts 3, 4 and 6 to 9, with this computer and the favourite in
  // their own sections and host5 offline.
  EXPECT_TRUE(top.contains(QStringLiteral("Online (6)")));
  EXPECT_EQ(top.mid(top.size() - 2), (QStringList{"Schnellverbindung …", "Einstellungen …"}));
  // The first entry is a section header, so it is disabled.
  EXPECT_FALSE(menu.actions().first()->isEnabled()) << "section headers are not actions";

  // host5's top-level action carries its submenu.
  QMenu* offline = nullptr;
  for (QAction* action : menu.actions()) {
    if (action->text() == QStringLiteral("host5")) offline = action->menu();
  }
  ASSERT_NE(offline, nullptr);
  EXPECT_EQ(titles(*offline), (QStringList{"SSH verbinden", "VNC verbinden", "RDP verbinden",
                                           "Web verbinden", "SFTP verbinden", "---",
                                           "IP kopieren (100.64.0.5)"}));
  // For the offline host5 only "Web verbinden" and the IP copy are enabled.
  for (QAction* action : offline->actions()) {
    if (action->isSeparator()) continue;
    const bool enabled = action->text() == QStringLiteral("Web verbinden") ||
                         action->text().startsWith(QStringLiteral("IP kopieren"));
    EXPECT_EQ(action->isEnabled(), enabled) << action->text().toStdString();
  }
  // Copying puts the bare IPv4 on the clipboard and raises no toast.
  offline->actions().last()->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("100.64.0.5"));
  EXPECT_FALSE(model().toast()) << "no toast from the tray menu";
  // Index 3 is "Web verbinden"; the fake core records one connect of kind "web".
  offline->actions()[3]->trigger();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.front().args[1], "web");

  // The device is looked up again when an item is chosen.
  model().setSnapshot(makeSnapshot({}));
  // With host5 gone from the snapshot the same action starts no connect, since the device is
  // resolved when the item is triggered.
  offline->actions()[3]->trigger();
  EXPECT_EQ(core().connects.size(), 1u);
  // Second-to-last top entry is "Schnellverbindung …", which calls the quick callback.
  menu.actions()[menu.actions().size() - 2]->trigger();
  EXPECT_EQ(quick, 1);
}

// Menus read "&" as a mnemonic marker; names from the tailnet show as they are.
TEST_F(TrayIconMenu, DeviceNamesWithAmpersandsShowLiterally) {
  // Single, doubled, trailing and lone ampersands; all favourites, so each gets a submenu entry
  // whose iconText must equal the raw name.
  const std::vector<std::string> names = {"Büro & Lager", "R&D && QA", "Ende&", "&"};
  std::vector<bn::Device> devices;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bn::Device d = makeDevice("hs/" + std::to_string(i + 1), names[i]);
    d.meta.favorite = true;
    devices.push_back(d);
  }
  model().setSnapshot(makeSnapshot(devices));
  QMenu menu;
  fillTrayIconMenu(menu, model(), {});
  QStringList shown;
  for (QAction* action : menu.actions()) {
    if (action->menu()) shown << action->iconText();
  }
  EXPECT_EQ(shown, (QStringList{"Büro & Lager", "R&D && QA", "Ende&", "&"}));
}

// With no snapshot, no device section is built.
TEST_F(TrayIconMenu, WithoutASnapshotOnlyTheTwoCommands) {
  model().setSnapshot(std::nullopt);
  QMenu menu;
  fillTrayIconMenu(menu, model(), {});
  EXPECT_EQ(titles(menu), (QStringList{"Schnellverbindung …", "Einstellungen …"}));
}

// DeviceCommands fills the menu; with nothing selected every non-separator action is disabled.
TEST_F(TrayIconMenu, DeviceCommandsFollowTheSelection) {
  QMenu menu;
  DeviceCommands commands(model(), menu);
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  }
  core().snapshot_value = model().snapshot();
  model().setSelection("hs/2");
  // hs/2 is a favourite in the snapshot, so the action offers removal.
  EXPECT_EQ(commands.favoriteAction()->text(), QStringLiteral("Aus Favoriten entfernen"));
  // The core's stored flag is set to true, and after the toggle the model shows false: the toggle
  // inverts what the core holds.
  core().metas["hs/2"].favorite = true;
  commands.favoriteAction()->trigger();
  EXPECT_FALSE(model().device("hs/2")->meta.favorite) << "the core's stored flag is inverted";
  EXPECT_EQ(commands.favoriteAction()->text(), QStringLiteral("Zu Favoriten"));
  EXPECT_FALSE(model().toast());

  model().setSelection("hs/3");
  // Index 6 is "IP kopieren"; hs/3 has no IPv4, so the clipboard keeps "before".
  QAction* copy_ip = menu.actions()[6];
  ASSERT_EQ(copy_ip->text(), QStringLiteral("IP kopieren"));
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  copy_ip->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "no IPv4: nothing";

  // A failing "ssh_command" makes action 7 raise a toast carrying the error message unchanged.
  core().failures.emplace("ssh_command", bn::CoreError(bn::ErrorKind::NotFound, "Nicht gefunden: Keine Adresse"));
  menu.actions()[7]->trigger();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Nicht gefunden: Keine Adresse");

  // hs/99 is not in the snapshot, so action 0 is disabled.
  model().setSelection("hs/99");
  EXPECT_FALSE(menu.actions()[0]->isEnabled()) << "a selection whose device is gone";
}

} // namespace
} // namespace tdw::app::testing
