// The tidewell: URL grammar as a table, and the dispatch of device and
// administration actions on a model over a fake core.

#include <gtest/gtest.h>

#include <optional>

#include "shell/url_action.h"
#include "shell/url_dispatch.h"
#include "support/model_fixture.h"
#include "support/stub_window_router.h"

namespace tdw::app::testing {
namespace {

using namespace url_action;

// Each URL with its parse; nullopt means not a tidewell URL. The kind ignores case, a valueless or
// empty device= falls back to the path, name= wins over device=, the path gives its last non-empty
// segment, and %2F splits the path after decoding but stays "/" in a query.
TEST(UrlGrammar, Table) {
  struct Case {
    const char* url;
    std::optional<UrlAction> expected;
  };
  const std::vector<Case> cases = {
      {"tidewell://preview-menu", PreviewMenu{}},
      {"tidewell://quick?q=web%20prod", Quick{"web prod"}},
      {"tidewell://quick?q=", Quick{""}},
      {"tidewell://quick", Quick{std::nullopt}},
      {"tidewell://settings?tab=server", Settings{"server"}},
      {"tidewell://settings", Settings{std::nullopt}},
      {"tidewell://admin?server=hs&section=apiKeys", Admin{"hs", "apiKeys"}},
      {"tidewell://admin?section=Users", Admin{std::nullopt, "Users"}},
      {"tidewell://SSH/web-01", Device{ConnectKind::Ssh, "web-01"}},
      {"tidewell://vnc/other?device=100.64.0.7", Device{ConnectKind::Vnc, "100.64.0.7"}},
      {"tidewell://rdp/path-name?device", Device{ConnectKind::Rdp, "path-name"}},
      {"tidewell://rdp/path-name?device=", Device{ConnectKind::Rdp, "path-name"}},
      {"tidewell://web/x?name=first&device=second", Device{ConnectKind::Web, "first"}},
      {"tidewell://sftp/a/b/c/", Device{ConnectKind::Sftp, "c"}},
      {"tidewell://open/hs%2F17", Device{std::nullopt, "17"}},
      {"tidewell://open?device=hs%2F17", Device{std::nullopt, "hs/17"}},
      {"tidewell://show?device=nas", Device{std::nullopt, "nas"}},
      {"tidewell:web-01", Device{std::nullopt, "web-01"}},
      {"tidewell:", Device{std::nullopt, std::nullopt}},
      {"tidewell://open", Device{std::nullopt, std::nullopt}},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseUrlAction(QString::fromUtf8(c.url)), c.expected) << c.url;
  }
}

class UrlDispatch : public ModelTest {
 protected:
  void SetUp() override {
    bn::Device web = makeDevice("hs/1", "Web-01");
    web.ipv4 = "100.64.0.7";
    snapshot = makeSnapshot({web, makeDevice("hs/2", "nas")});
    snapshot.servers = {makeServerState("local", "Lokal"), makeServerState("hs", "Zuhause")};
    snapshot.servers[0].api_configured = false;
    router.emplace(model(), StubWindowRouter::Hooks{.open_window = [this](const std::string& id) { opened.push_back(id); }});
  }
  // Parses and dispatches one URL, recording each outcome in the order actions finish.
  void run(const char* url) {
    const auto action = parseUrlAction(QString::fromUtf8(url));
    ASSERT_TRUE(action) << url;
    dispatchUrlAction(*action, model(), UrlTargets{}, [this](UrlOutcome outcome) { outcomes.push_back(outcome); });
  }
  void expectActionsWaitForTheRunningRefresh();
  bn::Snapshot snapshot;
  std::vector<std::string> opened;
  std::vector<UrlOutcome> outcomes; // as the actions have run
  std::optional<StubWindowRouter> router;
};

// With no snapshot and no refresh running, dispatch starts one refresh with "noapi" and connects
// only on its snapshot; "web-01" finds "Web-01" regardless of case.
TEST_F(UrlDispatch, DeviceActionsWaitForTheFirstSnapshotThenConnect) {
  run("tidewell://SSH/web-01");
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args[0], "noapi");
  EXPECT_TRUE(core().connects.empty());
  core().refreshes.take().succeed(snapshot);
  drainEvents();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.front().args, (std::vector<std::string>{"hs/1", "ssh", "no-options"}));
}

// A URL that arrives while the first refresh runs (it started the
// application, or a second launch forwarded it) waits for that refresh's
// snapshot instead of acting on none.
void UrlDispatch::expectActionsWaitForTheRunningRefresh() {
  // Precondition: a refresh is already running when the URLs arrive.
  ASSERT_EQ(core().refreshes.size(), 1u);
  run("tidewell://ssh/web-01");
  run("tidewell://open/nas");
  EXPECT_EQ(core().refreshes.size(), 1u) << "no second refresh";
  EXPECT_TRUE(core().connects.empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(outcomes.empty()) << "the outcome comes once the action has run";
  core().refreshes.take().succeed(snapshot);
  drainEvents();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.front().args, (std::vector<std::string>{"hs/1", "ssh", "no-options"}));
  // The ssh URL connects to hs/1 without a window; open/nas selects hs/2 and opens "main" once;
  // both then report done in order.
  EXPECT_EQ(model().selection(), "hs/2");
  EXPECT_EQ(opened, (std::vector<std::string>{"main"}));
  EXPECT_EQ(outcomes, (std::vector<UrlOutcome>{UrlOutcome::done(), UrlOutcome::done()}));
}

// An action that waited for the device list runs only when it is still
// wanted by then (its sender has not given up): one that is no longer does
// nothing, and is not reported.
TEST_F(UrlDispatch, AWaitingActionNoLongerWantedDoesNothing) {
  // The predicate is read when a waiting action would run; false then means neither the ssh nor
  // the admin action runs or reports.
  bool wanted = true;
  const auto dispatch = [&](const char* url) {
    dispatchUrlAction(*parseUrlAction(QString::fromUtf8(url)), model(), UrlTargets{},
                      [this](UrlOutcome outcome) { outcomes.push_back(outcome); }, [&wanted] { return wanted; });
  };
  dispatch("tidewell://ssh/web-01");
  dispatch("tidewell://admin?section=keys");
  wanted = false;
  core().refreshes.take().succeed(snapshot);
  drainEvents();
  EXPECT_TRUE(core().connects.empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(outcomes.empty());

  wanted = true;
  // With a snapshot present, a wanted action runs without waiting.
  dispatch("tidewell://ssh/nas");
  drainEvents();
  EXPECT_EQ(core().connects.size(), 1u) << "with the snapshot there, a wanted action runs at once";
}

// The refresh here is the one model().start() begins.
TEST_F(UrlDispatch, DeviceActionsAtStartWaitForTheLoopsFirstSnapshot) {
  model().start();
  expectActionsWaitForTheRunningRefresh();
}

// The refresh here is begun by refresh(false).
TEST_F(UrlDispatch, DeviceActionsDuringAnActivationRefreshWaitForItsSnapshot) {
  model().refresh(false);
  expectActionsWaitForTheRunningRefresh();
}

// Without a device list the action cannot tell whether the device exists:
// it says why there is none instead of calling the device unknown.
TEST_F(UrlDispatch, AFailedFirstRefreshLetsTheWaitingActionOpenTheMainWindow) {
  // After a failed refresh the named device reports noDeviceList with the error text, while "ssh/"
  // with no name reports deviceNotFound; both open "main".
  model().start();
  run("tidewell://vnc/web-01");
  run("tidewell://ssh/");
  core().refreshes.take().fail(bn::CoreError(bn::ErrorKind::Network, "Netzwerkfehler: weg"));
  drainEvents();
  EXPECT_TRUE(core().connects.empty());
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "main"}));
  EXPECT_EQ(outcomes, (std::vector<UrlOutcome>{UrlOutcome::noDeviceList("Netzwerkfehler: weg"),
                                               UrlOutcome::deviceNotFound()}));
}

TEST_F(UrlDispatch, WithoutACoreTheActionSaysThatItDidNotStart) {
  // With no core the outcome comes at once, the start error prefixed with "Start fehlgeschlagen:
  // ".
  const auto without = makeModelWithoutCore("JSON: EOF while parsing a list at line 1 column 27");
  std::vector<UrlOutcome> ended;
  dispatchUrlAction(*parseUrlAction(QStringLiteral("tidewell://ssh/web-01")), *without, UrlTargets{},
                    [&ended](UrlOutcome outcome) { ended.push_back(outcome); });
  EXPECT_EQ(ended, (std::vector<UrlOutcome>{UrlOutcome::noDeviceList(
                       "Start fehlgeschlagen: JSON: EOF while parsing a list at line 1 column 27")}));
}

// The address finds hs/1 and connects; the key hs/2 selects; an unknown or empty name reports
// deviceNotFound. Only the connect opens no "main".
TEST_F(UrlDispatch, FindsByKeyNameGivenNameOrAddressElseOpensTheMainWindow) {
  model().setSnapshot(snapshot);
  run("tidewell://vnc/x?device=100.64.0.7");
  run("tidewell://open?device=hs/2");
  EXPECT_EQ(model().selection(), "hs/2");
  run("tidewell://open/unknown");
  run("tidewell://ssh/");
  EXPECT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "main", "main"}));
  EXPECT_EQ(outcomes, (std::vector<UrlOutcome>{UrlOutcome::done(), UrlOutcome::done(), UrlOutcome::deviceNotFound(),
                                               UrlOutcome::deviceNotFound()}));
}

// Without server= the first server with an API ("hs", since "local" has none) is picked and
// "Users" ends on the keys page; an explicit "lab" is used though absent from the snapshot.
TEST_F(UrlDispatch, AdminPicksTheServerAndFallsBackToTheKeysPage) {
  model().setSnapshot(snapshot);
  run("tidewell://admin?section=Users");
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::Admin{"hs", AdminSection::Keys}));
  run("tidewell://admin?server=lab&section=policy");
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::Admin{"lab", AdminSection::Policy}));
  EXPECT_EQ(opened.size(), 2u);
}

// With "hs" removed only "local", without an API, remains: the sidebar stays on All and no window
// opens.
TEST_F(UrlDispatch, AdminWithoutAnyApiServerDoesNothing) {
  snapshot.servers.pop_back();
  model().setSnapshot(snapshot);
  run("tidewell://admin");
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::All{}));
  EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace tdw::app::testing
