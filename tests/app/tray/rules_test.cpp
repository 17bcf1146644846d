// The tray window's and the quick-connect panel's rules as pure functions:
// sections and what the keyboard reaches, the shared selection, subtitles
// and tooltips, the quick ranking, actions, the list height and where the
// windows appear.

#include <gtest/gtest.h>

#include "model/clock.h"
#include "model/fmt.h"
#include "support/model_fixture.h"
#include "tray/popup_placement.h"
#include "tray/quick_connect_rules.h"
#include "tray/row_texts.h"
#include "tray/selection.h"
#include "tray/tray_window_lists.h"

namespace tdw::app::testing {
namespace {

using Keys = std::vector<std::string>;

// Maps a result list to its device keys for comparison.
Keys keys(const std::vector<const bn::Device*>& devices) {
  Keys result;
  for (const bn::Device* d : devices) result.push_back(d->key);
  return result;
}

bn::Device device(const std::string& key, const std::string& name, bool online, bool favorite = false) {
  bn::Device d = makeDevice(key, name, online);
  d.meta.favorite = favorite;
  return d;
}

// This computer, two favourites (one offline), online and offline others.
bn::Snapshot listSnapshot() {
  bn::Device self = device("hs/1", "mein-laptop", true);
  self.is_self = true;
  bn::Device noted = device("hs/7", "Zeta", false);
  noted.meta.notes = "Keller";
  return makeSnapshot({self, device("hs/2", "nas", false, true), device("hs/3", "Pi10", true),
                       device("hs/4", "pi2", true), device("hs/5", "beta", true, true), device("hs/6", "alpha", false),
                       noted});
}

TEST(TrayWindowLists, SectionsInQuickOrderAndWhatTheKeyboardReaches) {
  const std::optional<bn::Snapshot> snapshot = listSnapshot();
  struct Case {
    const char* query;
    bool show_offline;
    Keys favorites, online, offline, visible;
  };
  // Zeta is found through its note "Keller". "laptop" matches only this computer, which is never
  // listed, so every section is empty.
  const Case cases[] = {
      // Online favourites before offline ones; names by value ("pi2" before "Pi10"); never this computer.
      {"", false, {"hs/5", "hs/2"}, {"hs/4", "hs/3"}, {"hs/6", "hs/7"}, {"hs/5", "hs/2", "hs/4", "hs/3"}},
      {"", true, {"hs/5", "hs/2"}, {"hs/4", "hs/3"}, {"hs/6", "hs/7"},
       {"hs/5", "hs/2", "hs/4", "hs/3", "hs/6", "hs/7"}},
      // Any typed text opens the offline rows, a text of spaces too.
      {"keller", false, {}, {}, {"hs/7"}, {"hs/7"}},
      {"  ", false, {"hs/5", "hs/2"}, {"hs/4", "hs/3"}, {"hs/6", "hs/7"},
       {"hs/5", "hs/2", "hs/4", "hs/3", "hs/6", "hs/7"}},
      {"laptop", true, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const MenuSections s = menuSections(snapshot, c.query);
    EXPECT_EQ(keys(s.favorites), c.favorites) << c.query;
    EXPECT_EQ(keys(s.online), c.online) << c.query;
    EXPECT_EQ(keys(s.offline), c.offline) << c.query;
    // The offline rows are visible when the setting is on or any text is typed.
    EXPECT_EQ(keys(visibleRows(s, showsOfflineRows(c.show_offline, c.query))), c.visible) << c.query;
  }
  // Without a snapshot there are no sections at all.
  EXPECT_TRUE(menuSections(std::nullopt, "").empty());
}

TEST(TrayWindowLists, HeaderStatusFooterHintAndEmptyState) {
  std::optional<bn::Snapshot> snapshot;
  EXPECT_EQ(localStatus(snapshot).kind, LocalStatus::Kind::Loading);
  EXPECT_EQ(localStatus(snapshot).text, QStringLiteral("Lade …"));
  snapshot = makeSnapshot({});
  EXPECT_EQ(localStatus(snapshot).text, QStringLiteral("Verbunden mit Tailnet"));
  snapshot->local.tailnet = "Büro";
  EXPECT_EQ(localStatus(snapshot).text, QStringLiteral("Verbunden mit Büro"));
  snapshot->local.error = "Tailscale läuft nicht";
  EXPECT_EQ(localStatus(snapshot).kind, LocalStatus::Kind::Error);
  EXPECT_EQ(localStatus(snapshot).text, QStringLiteral("Tailscale läuft nicht"));

  // With SFTP as the default, Return uses SFTP and the modified Returns name VNC and Web.
  EXPECT_EQ(keyHint(bn::ConnectKind::Sftp), QStringLiteral("⏎ SFTP  Strg+⏎ VNC  Alt+⏎ Web"));

  EXPECT_EQ(emptyTitle(QString()), QStringLiteral("Keine Geräte"));
  // The typed spaces are quoted as they are, not trimmed.
  EXPECT_EQ(emptyTitle(QStringLiteral("  ")), QStringLiteral("Nichts gefunden für „  “"));
  // An explicit error wins over the snapshot's local error. With neither, there is no error text.
  EXPECT_EQ(emptyError(std::string("Netzwerkfehler: x"), snapshot), QStringLiteral("Netzwerkfehler: x"));
  EXPECT_EQ(emptyError(std::nullopt, snapshot), QStringLiteral("Tailscale läuft nicht"));
  snapshot->local.error.reset();
  EXPECT_EQ(emptyError(std::nullopt, snapshot), std::nullopt);
}

TEST(Selection, ExplicitKeyElseFirstRowAndMovesStopAtTheEnds) {
  const bn::Snapshot snapshot = makeSnapshot(
      {device("hs/1", "a", true), device("hs/2", "b", true), device("hs/3", "c", true)});
  std::vector<const bn::Device*> rows;
  for (const bn::Device& d : snapshot.devices) rows.push_back(&d);
  struct Case {
    std::optional<std::string> selected;
    int delta;
    const char* effective;
    const char* moved;
  };
  // An absent selection, or a key no longer among the rows, falls back to the first row. Moves are
  // clamped, so +5 from hs/1 stops at hs/3.
  const Case cases[] = {
      {std::nullopt, 1, "hs/1", "hs/2"},  // the first row counts as selected
      {"gone/9", 1, "hs/1", "hs/2"},      // a key no longer listed, too
      {"hs/2", -1, "hs/2", "hs/1"},
      {"hs/1", -1, "hs/1", "hs/1"},       // no wrap-around at the top …
      {"hs/3", 1, "hs/3", "hs/3"},        // … nor at the bottom
      {"hs/1", 5, "hs/1", "hs/3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effectiveSelection(rows, c.selected)->key, c.effective);
    EXPECT_EQ(movedSelection(rows, c.selected, c.delta), std::optional<std::string>(c.moved));
  }
  // With no rows, even an explicit key yields nothing.
  EXPECT_EQ(effectiveSelection({}, std::string("hs/1")), nullptr);
  EXPECT_EQ(movedSelection({}, std::nullopt, 1), std::nullopt);
}

TEST(RowTexts, SubtitlesAndTooltips) {
  // Uses the real wall clock, because the relative "last seen" texts are computed against it.
  const auto now = static_cast<std::int64_t>(wallSeconds());
  struct Case {
    const char* what;
    std::function<void(bn::Device&)> change;
    const char* menu;
    const char* quick;
  };
  // makeDevice sets given_name to the name. Renaming d.name to "Drucker" leaves "box" as the given
  // name, which the subtitle then shows.
  const Case cases[] = {
      {"online, untagged: the user", [](bn::Device&) {}, "100.64.0.1 · alice", "100.64.0.1 · alice"},
      {"tagged: the tags without tag:", [](bn::Device& d) { d.tags = {"tag:web", "tag:db"}; },
       "100.64.0.1 · web, db", "100.64.0.1 · web, db"},
      {"a group wins in the tray only", [](bn::Device& d) { d.meta.group = "Büro"; }, "100.64.0.1 · Büro",
       "100.64.0.1 · alice"},
      {"an empty group counts as none", [](bn::Device& d) { d.meta.group = ""; }, "100.64.0.1 · alice",
       "100.64.0.1 · alice"},
      {"an alias shows the given name", [](bn::Device& d) { d.name = "Drucker"; },
       "100.64.0.1 · box · alice", "100.64.0.1 · box · alice"},
      {"offline, never seen", [](bn::Device& d) { d.online = false; }, "100.64.0.1 · Offline",
       "100.64.0.1 · Offline"},
      {"offline, just now", [now](bn::Device& d) { d.online = false; d.last_seen = now - 10; },
       "100.64.0.1 · Zuletzt gerade eben", "100.64.0.1 · Zuletzt gerade eben"},
      {"nothing to say", [](bn::Device& d) { d.ipv4.reset(); d.user.clear(); }, "", ""},
      {"only the status, no separator", [](bn::Device& d) { d.ipv4.reset(); }, "alice", "alice"},
  };
  for (const Case& c : cases) {
    bn::Device d = makeDevice("hs/1", "box", true);
    d.ipv4 = "100.64.0.1";
    c.change(d);
    EXPECT_EQ(menuRowSubtitle(d), QString::fromUtf8(c.menu)) << c.what;
    EXPECT_EQ(quickRowSubtitle(d), QString::fromUtf8(c.quick)) << c.what;
  }

  bn::Device d = makeDevice("hs/1", "box", false);
  d.last_seen = now - 3600;
  // Compared against fmt::ago itself, so the test does not depend on how an hour is worded.
  EXPECT_EQ(menuRowSubtitle(d), QStringLiteral("Zuletzt ") + fmt::ago(d.last_seen));
  EXPECT_EQ(menuRowToolTip(d, bn::ConnectKind::Ssh), QStringLiteral("Zuletzt ") + fmt::ago(d.last_seen));
  d.online = true;
  // An online device's tooltip names the passed default kind unless the device has its own default
  // action, which wins.
  EXPECT_EQ(menuRowToolTip(d, bn::ConnectKind::Vnc), QStringLiteral("Klick: VNC verbinden"));
  d.meta.default_action = bn::ConnectKind::Sftp;
  EXPECT_EQ(menuRowToolTip(d, bn::ConnectKind::Vnc), QStringLiteral("Klick: SFTP verbinden"));
}

TEST(QuickResults, RankingWithAndWithoutText) {
  bn::Device self = device("hs/1", "kasse-self", true);
  self.is_self = true;
  bn::Snapshot snapshot = makeSnapshot({
      self,
      device("hs/2", "alt-kasse", true, true),  // contains "kasse" further in, online favourite
      device("hs/3", "kasse-3", false),         // begins with it, offline
      device("hs/4", "kasse-4", true),          // begins with it, online
      device("hs/5", "kasse-5", true, true),    // begins with it, online favourite
      device("hs/6", "kasse-6", true),          // like hs/4, but more recent
      device("hs/7", "drucker", false),         // offline, no favourite: only as a recent one
      device("hs/8", "backup", false, true),    // offline favourite
  });
  const Keys recents = {"hs/7", "hs/6", "gone/1", "hs/1"};
  struct Case {
    const char* query;
    Keys expected;
  };
  // For "kasse", the prefix matches (hs/5, hs/6, hs/4, hs/3) come before hs/2, which only contains
  // the text, even though hs/2 is an online favourite. The query is trimmed and compared
  // case-insensitively. Within the prefix matches, the favourite hs/5 comes first, recent hs/6
  // comes before hs/4, and offline hs/3 comes last.
  const Case cases[] = {
      {"kasse", {"hs/5", "hs/6", "hs/4", "hs/3", "hs/2"}},
      {"  KASSE ", {"hs/5", "hs/6", "hs/4", "hs/3", "hs/2"}},
      // Recent first (newest first), then favourites, online, by name.
      {"", {"hs/7", "hs/6", "hs/2", "hs/5", "hs/8", "hs/4"}},
      {" \t ", {"hs/7", "hs/6", "hs/2", "hs/5", "hs/8", "hs/4"}},
      {"nichts", {}},
  };
  const std::optional<bn::Snapshot> snap = snapshot;
  for (const Case& c : cases) EXPECT_EQ(keys(quickResults(snap, c.query, recents)), c.expected) << c.query;
  EXPECT_TRUE(quickResults(std::nullopt, "", recents).empty());

  // Limits: 30 for a text, 8 without one.
  std::vector<bn::Device> many;
  for (int i = 1; i <= 40; ++i) many.push_back(device("hs/" + std::to_string(i), "host" + std::to_string(i), true));
  const std::optional<bn::Snapshot> big = makeSnapshot(many);
  EXPECT_EQ(quickResults(big, "host", {}).size(), kQueryResultLimit);
  const Keys first8 = keys(quickResults(big, "", {}));
  // Names sort by value: a plain text order would put host10 right after host1.
  EXPECT_EQ(first8, (Keys{"hs/1", "hs/2", "hs/3", "hs/4", "hs/5", "hs/6", "hs/7", "hs/8"}));
}

TEST(QuickRules, ActionsListHeightAndPanelFrame) {
  bn::Device d = makeDevice("hs/1", "box");
  // Precedence is the explicitly chosen action, then the device's own default action, then the
  // default passed in.
  EXPECT_EQ(effectiveAction(std::nullopt, nullptr, bn::ConnectKind::Vnc), bn::ConnectKind::Vnc);
  EXPECT_EQ(effectiveAction(std::nullopt, &d, bn::ConnectKind::Vnc), bn::ConnectKind::Vnc);
  d.meta.default_action = bn::ConnectKind::Rdp;
  EXPECT_EQ(effectiveAction(std::nullopt, &d, bn::ConnectKind::Vnc), bn::ConnectKind::Rdp);
  EXPECT_EQ(effectiveAction(bn::ConnectKind::Ssh, &d, bn::ConnectKind::Vnc), bn::ConnectKind::Ssh);

  // Five steps come back to the start.
  bn::ConnectKind kind = bn::ConnectKind::Rdp;
  std::vector<bn::ConnectKind> steps;
  for (int i = 0; i < 5; ++i) steps.push_back(kind = nextAction(kind));
  EXPECT_EQ(steps, (std::vector<bn::ConnectKind>{bn::ConnectKind::Web, bn::ConnectKind::Sftp, bn::ConnectKind::Ssh,
                                                 bn::ConnectKind::Vnc, bn::ConnectKind::Rdp}));

  // 12 plus 50 per row, capped at 320. For example, 6 rows give 12 + 300 = 312, while 7 would give
  // 362 and are capped to 320.
  const std::pair<std::size_t, int> heights[] = {{0, 12}, {1, 62}, {6, 312}, {7, 320}, {30, 320}};
  for (const auto& [rows, height] : heights) EXPECT_EQ(resultListHeight(rows), height) << rows;

  struct Frame {
    QRect available;
    QRect panel;
  };
  // 640 × 470, centred horizontally, with its top 28 % of the available height below the area's
  // top. For 1440 × 875 that is x = (1440 − 640) / 2 = 400 and y = 0.28 × 875 = 245. The offset
  // area adds its own origin (1840, 270). The small area gives x = −70.
  const Frame frames[] = {
      {QRect(0, 0, 1440, 875), QRect(400, 245, 640, 470)},
      {QRect(1440, 25, 1440, 875), QRect(1840, 270, 640, 470)},
      {QRect(0, 0, 500, 400), QRect(-70, 112, 640, 470)}, // not clamped
  };
  for (const Frame& f : frames) EXPECT_EQ(panelGeometry(f.available), f.panel);
}

TEST(PopupPlacement, BesideTheIconElseAtThePointerAndOnTheScreen) {
  const QSize size(390, 560);
  const QRect screen(0, 24, 1600, 976);
  struct Case {
    const char* what;
    QRect icon;
    QPoint pointer;
    QPoint top_left;
  };
  // The popup sits 4 pixels below or above the icon and 5 below the pointer. It is shifted left to
  // fit: 1600 − 390 = 1210. The icon at the bottom gives 976 − 4 − 560 = 412.
  const Case cases[] = {
      {"icon at the top right: below it, pulled onto the screen", QRect(1570, 0, 24, 24), {}, {1210, 28}},
      {"icon at the bottom left: above it", QRect(4, 976, 24, 24), {}, {4, 412}},
      {"no icon geometry: at the pointer", QRect(), QPoint(700, 300), {700, 305}},
      {"pointer low on the screen: above it", QRect(), QPoint(700, 900), {700, 336}},
      {"pointer in a corner", QRect(), QPoint(1599, 30), {1210, 35}},
  };
  for (const Case& c : cases) {
    const QRect frame = popupGeometry(size, c.icon, c.pointer, screen);
    EXPECT_EQ(frame.topLeft(), c.top_left) << c.what;
    EXPECT_EQ(frame.size(), size) << c.what;
    // Every placement must keep the whole popup on the screen.
    EXPECT_TRUE(screen.contains(frame)) << c.what;
  }
}

} // namespace
} // namespace tdw::app::testing
