// The sidebar: its rows and counts, the server sections with their groups,
// selection and open groups across updates, the server header's dot and
// menu, and the local client's footer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "kit/style.h"
#include "main_window/server_header.h"
#include "main_window/sidebar_footer.h"
#include "main_window/sidebar_sections.h"
#include "main_window/sidebar_view.h"
#include "model/colors.h"
#include "model/user_defaults.h"
#include "support/model_fixture.h"
#include "support/stub_window_router.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;
using testing::makeServerState;
using testing::makeSnapshot;
using testing::StubWindowRouter;

// Tests the sidebar in two forms: the plain sections that sidebarSections builds from the model,
// and the widget tree that SidebarView shows. Each Sidebar test sets a snapshot on the fixture's
// model and then checks the sections through describe, or the tree through view(). view() builds
// the widget on its first call, so a test can finish its model state before the tree exists. The
// Header tests build a ServerHeader directly and read its menu only after emitting the menu's
// aboutToShow signal. The footer tests check the local client's name, detail text, dot colour and
// tooltip.
bn::Device tagged(const std::string& key, std::vector<std::string> tags) {
  bn::Device d = makeDevice(key, key);
  d.tags = std::move(tags);
  return d;
}

// "title=count" for counted rows, the title for the others, per section.
std::vector<std::string> describe(const SidebarSection& section) {
  std::vector<std::string> lines;
  // A row with a count prints as, for example, "Online=4"; a row with no count, such as an
  // administration entry, prints its title alone.
  const auto row = [](const SidebarRow& r) {
    return r.title.toStdString() + (r.count ? "=" + std::to_string(*r.count) : "");
  };
  for (const SidebarRow& r : section.rows) lines.push_back(row(r));
  // Groups come after the section's own rows: each group prints its title in brackets, then its
  // rows indented by two spaces, so the expected vectors read like the tree.
  for (const SidebarGroup& g : section.groups) {
    lines.push_back("[" + g.title.toStdString() + "]");
    for (const SidebarRow& r : g.rows) lines.push_back("  " + row(r));
  }
  return lines;
}

// Fixture whose view is made on first use, so a test can set the snapshot before the widget exists
// or check the model without any widget at all.
class Sidebar : public testing::ModelTest {
 protected:
  SidebarView& view() {
    if (!view_) {
      view_ = std::make_unique<SidebarView>(model());
      // A fixed size and show() give the tree real geometry, which visualItemRect and the mouse
      // clicks below rely on.
      view_->resize(260, 700);
      view_->show();
    }
    return *view_;
  }
  ~Sidebar() override { view_.reset(); }

 private:
  std::unique_ptr<SidebarView> view_;
};

TEST_F(Sidebar, BeforeTheFirstSnapshotOnlyTheOverviewWithZeroCounts) {
  const auto sections = sidebarSections(model());
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].title, "Übersicht");
  EXPECT_EQ(describe(sections[0]), (std::vector<std::string>{"Alle Geräte=0", "Online=0", "Favoriten=0"}));
  // One top-level item, matching the single overview section.
  EXPECT_EQ(view().tree()->topLevelItemCount(), 1);
  // The footer's status line stays hidden until a snapshot brings local client state; the footer
  // test below sees it shown once one is set.
  EXPECT_TRUE(view().footer()->statusLine()->isHidden());
}

TEST_F(Sidebar, AllDevicesCountsThisComputerOnceAndOnlineCountsIt) {
  struct Case {
    int selves;
    int online;
    const char* all;
  };
  // Ten devices: the first `online` of them are online, the first `selves` are marked is_self, and
  // device 9 is the only favourite. One self-device still gives 10; two give 9, so all
  // self-devices together count once (10 - 2 + 1). Online counts every online device, selves
  // included.
  for (const Case& c : {Case{1, 4, "Alle Geräte=10"}, Case{0, 0, "Alle Geräte=10"}, Case{2, 10, "Alle Geräte=9"}}) {
    std::vector<bn::Device> devices;
    for (int i = 0; i < 10; ++i) {
      bn::Device d = makeDevice("hs/" + std::to_string(i), "d", i < c.online);
      d.is_self = i < c.selves;
      d.meta.favorite = i == 9;
      devices.push_back(d);
    }
    // Each case replaces the snapshot, so its counts come from that case alone.
    model().setSnapshot(makeSnapshot(devices));
    EXPECT_EQ(describe(sidebarSections(model())[0]),
              (std::vector<std::string>{c.all, "Online=" + std::to_string(c.online), "Favoriten=1"}));
  }
}

TEST_F(Sidebar, AServerSectionListsDevicesTagsUsersAndItsAdministration) {
  bn::Device untagged = makeDevice("hs/3", "c");
  untagged.user = "bob";
  // hs/2's tag "tag:xtag:y" shows as "xy" because every "tag:" is removed from the title, while
  // the row's item keeps the full tag, as checked below.
  bn::Snapshot snapshot = makeSnapshot({tagged("hs/1", {"tag:web", "tag:db"}), tagged("hs/2", {"tag:web", "tag:xtag:y"}),
                                        untagged, makeDevice("hs/4", "d"), tagged("lab/1", {"tag:lab"})});
  bn::ServerState hs = makeServerState("hs", "Büro");
  hs.device_count = 7; // the core's count, not the snapshot's
  bn::ServerState lab = makeServerState("lab", "Labor");
  lab.api_configured = false;
  snapshot.servers = {hs, lab};
  model().setSnapshot(snapshot);

  const auto sections = sidebarSections(model());
  // One overview section, then one section per server in the order of snapshot.servers: hs, then
  // lab.
  ASSERT_EQ(sections.size(), 3u);
  // Tags and users are sorted by title. The tagged hs/1 and hs/2 add nothing to Benutzer, which
  // leaves alice and bob at one each.
  EXPECT_EQ(describe(sections[1]),
            (std::vector<std::string>{"Geräte=7", "[Tags]", "  db=1", "  web=2", "  xy=1", "[Benutzer]", "  alice=1",
                                      "  bob=1", "[Verwaltung]", "  Benutzer", "  Auth-Keys", "  ACL-Policy",
                                      "  API-Keys"}));
  // Only tagged devices: no users; no API key: no administration.
  EXPECT_EQ(describe(sections[2]), (std::vector<std::string>{"Geräte=0", "[Tags]", "  lab=1"}));
  // Group 0 is Tags, and its row 2 is the third tag by title, "xy"; its item holds the raw tag.
  EXPECT_EQ(sections[1].groups[0].rows[2].item, SidebarItem(sidebar::Tag{"hs", "tag:xtag:y"}));
  // Group 2 is Verwaltung; its second row, Auth-Keys, maps to AdminSection::Keys.
  EXPECT_EQ(sections[1].groups[2].rows[1].item, SidebarItem(sidebar::Admin{"hs", AdminSection::Keys}));
  // The section's own Geräte row chooses the whole server.
  EXPECT_EQ(sections[1].rows[0].item, SidebarItem(sidebar::Server{"hs"}));

  // The view is built only now, from the finished snapshot.
  view();
  ASSERT_NE(view().serverHeader("hs"), nullptr);
  EXPECT_EQ(view().serverHeader("hs")->nameLabel()->text(), "Büro");
  // An id with no server section yields nullptr.
  EXPECT_EQ(view().serverHeader("gone"), nullptr);
}

TEST_F(Sidebar, ClickingARowChoosesItAndAChoiceMadeElsewhereMovesTheHighlight) {
  bn::Snapshot snapshot = makeSnapshot({tagged("hs/1", {"tag:web"})});
  snapshot.servers = {makeServerState("hs", "Büro")};
  model().setSnapshot(snapshot);
  // With no choice made, the model's sidebar is All and the view highlights that row.
  EXPECT_TRUE(view().rowFor(sidebar::All{})->isSelected());

  // A click on a group opens it and leaves the chosen row highlighted.
  QTreeWidgetItem* tags = view().rowFor(sidebar::Tag{"hs", "tag:web"})->parent();
  // The click lands in the centre of the group's row.
  QTest::mouseClick(view().tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view().tree()->visualItemRect(tags).center());
  EXPECT_TRUE(tags->isExpanded());
  EXPECT_TRUE(view().rowFor(sidebar::All{})->isSelected());
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::All{}));

  // A click on a leaf row inside the group, which is now open, sets the model's choice to that
  // row's item.
  QTest::mouseClick(view().tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view().tree()->visualItemRect(view().rowFor(sidebar::Tag{"hs", "tag:web"})).center());
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::Tag{"hs", "tag:web"}));

  // A choice made elsewhere opens the group that holds it.
  QTreeWidgetItem* keys = view().rowFor(sidebar::Admin{"hs", AdminSection::Keys});
  // The Verwaltung group starts closed.
  EXPECT_FALSE(keys->parent()->isExpanded());
  model().setSidebar(SidebarItem(sidebar::Admin{"hs", AdminSection::Keys}));
  EXPECT_TRUE(keys->isSelected());
  EXPECT_TRUE(keys->parent()->isExpanded());

  // The row goes away: no highlight, the choice stays.
  model().setSidebar(SidebarItem(sidebar::Tag{"hs", "tag:web"}));
  // This snapshot lists no servers and no tagged device, so the tag row disappears.
  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "a")}));
  EXPECT_TRUE(view().tree()->selectedItems().isEmpty());
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::Tag{"hs", "tag:web"}));
}

TEST_F(Sidebar, UpdatesKeepOpenGroupsAndCountsFollowAGroupThatReturnsStartsClosed) {
  bn::Snapshot snapshot = makeSnapshot({tagged("hs/1", {"tag:web"}), makeDevice("hs/2", "b")});
  snapshot.servers = {makeServerState("hs", "Büro")};
  model().setSnapshot(snapshot);
  // The item pointers are kept so the test can check that updates reuse the same items instead of
  // new ones.
  QTreeWidgetItem* web = view().rowFor(sidebar::Tag{"hs", "tag:web"});
  QTreeWidgetItem* users = view().rowFor(sidebar::User{"hs", "alice"})->parent();
  // Both groups are opened by hand; the updates below must keep them open.
  web->parent()->setExpanded(true);
  users->setExpanded(true);

  // A second web device is added and the whole snapshot is set again.
  snapshot.devices.push_back(tagged("hs/3", {"tag:web"}));
  model().setSnapshot(snapshot);
  EXPECT_EQ(view().rowFor(sidebar::Tag{"hs", "tag:web"}), web);
  EXPECT_TRUE(web->parent()->isExpanded());
  // The count is stored on the item under SidebarView::kCountRole; two devices now carry tag:web.
  EXPECT_EQ(web->data(0, SidebarView::kCountRole).toInt(), 2);
  EXPECT_TRUE(users->isExpanded());

  // Dropping the only tagged devices removes the tag row.
  snapshot.devices = {makeDevice("hs/2", "b")};
  model().setSnapshot(snapshot);
  EXPECT_EQ(view().rowFor(sidebar::Tag{"hs", "tag:web"}), nullptr);
  snapshot.devices.push_back(tagged("hs/3", {"tag:web"}));
  model().setSnapshot(snapshot);
  // When a tagged device returns, its group is built anew and starts closed, while the users
  // group, present throughout, stays open.
  EXPECT_FALSE(view().rowFor(sidebar::Tag{"hs", "tag:web"})->parent()->isExpanded());
  EXPECT_TRUE(users->isExpanded());
}

// ---- server header

TEST(ServerHeaderRules, ApiDotHelpTextsAndWhichAddressesAreOffered) {
  bn::ServerState s = makeServerState("hs", "Büro");
  s.version = "0.26.1";
  // While api_ok holds, a known version is appended after an en dash.
  EXPECT_EQ(apiDotHelp(s), "API verbunden – Headscale 0.26.1");
  s.version.reset();
  EXPECT_EQ(apiDotHelp(s), "API verbunden");
  s.api_ok = false;
  // Once api_ok is false the generic "API-Fehler" appears, and a set api_error replaces it
  // unchanged, angle brackets included.
  EXPECT_EQ(apiDotHelp(s), "API-Fehler");
  s.api_error = "Headscale-API: <401>";
  EXPECT_EQ(apiDotHelp(s), "Headscale-API: <401>");

  struct Case {
    std::optional<std::string> headplane;
    bool offered;
  };
  // Only http or https with a host is offered, with the scheme in any case. A missing or empty
  // value, other schemes, a bare scheme and a host containing a space are refused.
  const Case cases[] = {
      {"https://hs.example/admin", true}, {"HTTP://hs.example:3000", true}, {std::nullopt, false},
      {"", false}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"https://", false}, {"ssh://hs.example", false}, {"https://hs example", false},
  };
  for (const Case& c : cases) {
    s.headplane_url = c.headplane;
    // The streamed text names the failing case; a missing URL prints as (none).
    EXPECT_EQ(headplaneUrl(s).has_value(), c.offered) << c.headplane.value_or("(none)");
  }
  // serverUrlText returns the URL as it stands when it parses, and nothing for an empty URL or a
  // malformed one such as an unclosed IPv6 bracket.
  s.url = "https://hs.example:8443";
  EXPECT_EQ(serverUrlText(s), "https://hs.example:8443");
  s.url = "";
  EXPECT_EQ(serverUrlText(s), std::nullopt);
  s.url = "http://[bad";
  EXPECT_EQ(serverUrlText(s), std::nullopt);
}

// Receives the URLs the desktop would open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public slots:
  // QDesktopServices::setUrlHandler calls the handler's method by the name it is given ("open"
  // below) with the URL to open, so it must be a slot.
  void open(const QUrl& url) { urls << url; }

 public:
  // Every URL handed over, in order.
  QList<QUrl> urls;
};

class Header : public testing::ModelTest {
 protected:
  // aboutToShow is emitted before reading, as when the menu opens, so the entries match the
  // header's current server; the texts come in menu order.
  QStringList entries(ServerHeader& header) {
    emit header.menu()->aboutToShow();
    QStringList texts;
    for (QAction* a : header.menu()->actions()) texts << a->text();
    return texts;
  }
  // Returns the first action whose text matches exactly, or nullptr.
  QAction* entry(ServerHeader& header, const QString& text) {
    emit header.menu()->aboutToShow();
    for (QAction* a : header.menu()->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
};

TEST_F(Header, TheDotShowsOnlyWithAnApiKeyAndTheMenuOffersWhatApplies) {
  // A name with & and angle brackets shows that the label displays it literally, as PlainText
  // rather than markup.
  bn::ServerState s = makeServerState("hs", "Büro & <Labor>");
  s.headplane_url = "https://hs.example/admin";
  ServerHeader header(model(), s);
  header.show();
  EXPECT_EQ(header.nameLabel()->text(), "Büro & <Labor>");
  EXPECT_EQ(header.nameLabel()->textFormat(), Qt::PlainText);
  // With an API key configured and working, the dot is visible, and its tooltip goes through
  // style::plainToolTip.
  EXPECT_TRUE(header.apiDot()->isVisible());
  EXPECT_EQ(header.apiDot()->toolTip(), style::plainToolTip("API verbunden"));
  // A valid Headplane address puts "Headplane öffnen" ahead of the copy entry.
  EXPECT_EQ(entries(header), (QStringList{"Headplane öffnen", "Server-URL kopieren"}));

  s.api_configured = false;
  s.api_ok = false;
  s.headplane_url = "file:///etc/passwd";
  // Without an API key the dot hides, the file: address is not offered, and an entry for storing
  // an API key follows the copy entry.
  header.setServer(s);
  EXPECT_FALSE(header.apiDot()->isVisible());
  EXPECT_EQ(entries(header), (QStringList{"Server-URL kopieren", "API-Key hinterlegen …"}));

  s.api_configured = true;
  s.url = "";
  s.headplane_url.reset();
  header.setServer(s);
  // With a key but no server URL and no Headplane address, nothing applies and the menu is empty.
  EXPECT_TRUE(entries(header).isEmpty());
}

TEST_F(Header, CopyingTheUrlAndOpeningHeadplaneAndTheSettings) {
  bn::ServerState s = makeServerState("hs", "Büro");
  s.url = "https://hs.example:8443/";
  s.headplane_url = "https://hs.example/admin";
  s.api_configured = false;
  ServerHeader header(model(), s);

  entry(header, "Server-URL kopieren")->trigger();
  // The copy takes s.url verbatim, trailing slash included, and reports itself through the model's
  // toast.
  EXPECT_EQ(QApplication::clipboard()->text(), "https://hs.example:8443/");
  EXPECT_EQ(model().toast()->message, "URL kopiert");

  UrlRecorder opened;
  // https is routed to the recorder so no browser opens, and the handler is removed right
  // afterwards so it does not outlive this test.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
  entry(header, "Headplane öffnen")->trigger();
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl("https://hs.example/admin")}));

  int settings_opened = 0;
  // The stub router's open_settings counts the requests to open the settings window.
  StubWindowRouter router(model(), {.open_settings = [&settings_opened] { ++settings_opened; }});
  entry(header, "API-Key hinterlegen …")->trigger();
  EXPECT_EQ(settings_opened, 1);
  // The entry also stores "server" as the settings tab in the user defaults.
  EXPECT_EQ(defaults::textValue(defaults::kSettingsTab), "server");
}

// ---- footer

TEST_F(Sidebar, TheFooterShowsTheLocalClient) {
  struct Case {
    bn::LocalState local;
    const char* name;
    const char* detail;
    bool orange;
    const char* tooltip;
  };
  // Builds a LocalState from the five optional fields the footer reads.
  const auto local = [](std::optional<std::string> name, std::optional<std::string> ip,
                        std::optional<std::string> tailnet, std::optional<std::string> error,
                        std::optional<std::string> version) {
    bn::LocalState l;
    l.self_name = std::move(name);
    l.self_ip = std::move(ip);
    l.tailnet = std::move(tailnet);
    l.error = std::move(error);
    l.version = std::move(version);
    return l;
  };
  // In the first case every field is known. In the second nothing is known: the name falls back to
  // "Dieser Computer", and the detail and tooltip keep their separators around empty parts. In the
  // third an error replaces the address and tailnet in the detail and turns the dot orange.
  const Case cases[] = {
      {local("laptop", "100.64.0.1", "example.org", std::nullopt, "1.80.0"), "laptop", "100.64.0.1 · example.org",
       false, "Lokaler Tailscale-Client 1.80.0"},
      {local(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt), "Dieser Computer", " · ", false,
       "Lokaler Tailscale-Client "},
      {local("laptop", "100.64.0.1", "example.org", "Tailscale läuft nicht", "1.80.0"), "laptop",
       "Tailscale läuft nicht", true, "Lokaler Tailscale-Client 1.80.0"},
  };
  for (const Case& c : cases) {
    // The device list is empty; setting local alone is enough to show the status line.
    bn::Snapshot snapshot = makeSnapshot({});
    snapshot.local = c.local;
    model().setSnapshot(snapshot);
    SidebarFooter& footer = *view().footer();
    EXPECT_FALSE(footer.statusLine()->isHidden());
    EXPECT_EQ(footer.nameLabel()->text(), QString::fromUtf8(c.name));
    EXPECT_EQ(localStatusDetail(c.local), QString::fromUtf8(c.detail));
    // The expected colour uses the same palette lookups against the footer's own palette, so the
    // check holds under any theme.
    EXPECT_EQ(footer.dotColor(), c.orange ? style::named(style::Named::Orange, footer.palette())
                                          : colors::online(footer.palette()));
    EXPECT_EQ(footer.statusLine()->toolTip(), style::plainToolTip(QString::fromUtf8(c.tooltip)));
  }
}

TEST_F(Sidebar, ALongClientErrorIsCutAfterTwoLines) {
  bn::Snapshot snapshot = makeSnapshot({});
  // 400 characters plus one word, far more than fits in two lines at the footer's width.
  snapshot.local.error = std::string(400, 'x') + " Ende";
  model().setSnapshot(snapshot);
  const QString shown = view().footer()->detailLabel()->text();
  // Exactly one newline means two lines, and the ellipsis U+2026 marks where the text was cut.
  EXPECT_EQ(shown.count(QLatin1Char('\n')), 1);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}

} // namespace
} // namespace tdw::app

#include "sidebar_test.moc"
