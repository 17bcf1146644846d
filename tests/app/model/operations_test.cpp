// The model's user operations over a fake core: connect with its kind
// resolution, recents and the viewer, ping, probe, file sending, copying.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "model/recents.h"
#include "support/model_fixture.h"
#include "support/stub_window_router.h"

namespace tdw::app::testing {
namespace {

// Tests AppModel's user operations against the fixture's fake core. connect takes the kind from
// the call, then from the device, then from the settings; each connect outcome has its own effect
// on toasts, recents, the viewer and the single launch watch. The tests also cover ping, probe,
// file sending, SSH key copying, clipboard copies, opening the main window and the web address
// check. Each model call queues a request on the fake core with its args; the test completes it
// with succeed or fail, then drains events so the model's callback runs. SetUp puts the same two
// devices into the core and the model, the second preferring VNC.
class Operations : public ModelTest {
 protected:
  // hs/2 has its own default action, so a connect without a kind picks VNC for it.
  void SetUp() override {
    bn::Device vnc_default = makeDevice("hs/2", "mac-mini");
    vnc_default.meta.default_action = bn::ConnectKind::Vnc;
    core().snapshot_value = makeSnapshot({makeDevice("hs/1", "web-01"), vnc_default});
    model().setSnapshot(core().snapshot_value);
  }
  // Looks up the device in the model's current snapshot; the key must be there.
  const bn::Device& dev(const std::string& key) { return *model().device(key); }
};

TEST_F(Operations, ConnectTakesTheGivenKindElseTheDevicesElseTheSettings) {
  // The setting is changed on both the fake core and the model, so hs/1, which has no default of
  // its own, takes RDP.
  core().settings_value.default_action = bn::ConnectKind::Rdp;
  bn::Settings settings = model().settings();
  settings.default_action = bn::ConnectKind::Rdp;
  model().setSettings(settings);
  model().connect(dev("hs/1"));
  model().connect(dev("hs/2"));
  model().connect(dev("hs/2"), bn::ConnectKind::Sftp);
  ASSERT_EQ(core().connects.size(), 3u);
  // The third argument reads "no-options" when connect is given no options.
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/1", "rdp", "no-options"}));
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/2", "vnc", "no-options"}));
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/2", "sftp", "no-options"}));
}

TEST_F(Operations, LaunchedConnectShowsItsDescriptionAndRecordsTheDevice) {
  model().connect(dev("hs/1"));
  // A Launched outcome's text becomes a non-error toast, and the device is added to recents.
  core().connects.take().succeed(bn::outcome::Launched{"SSH zu web-01 in Terminal geöffnet"});
  drainEvents();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "SSH zu web-01 in Terminal geöffnet");
  EXPECT_FALSE(model().toast()->is_error);
  EXPECT_EQ(recents::list(), (std::vector<std::string>{"hs/1"}));
}

TEST_F(Operations, AnOpenerThatFailsAfterItsStartIsShownThen) {
  model().connect(dev("hs/1"), bn::ConnectKind::Rdp);
  model().connect(dev("hs/2"), bn::ConnectKind::Sftp);
  core().connects.take().succeed(bn::outcome::Launched{"Remotedesktop zu web-01 geöffnet"});
  core().connects.take().succeed(bn::outcome::Launched{"SFTP zu mac-mini geöffnet"});
  drainEvents();
  // Both launches succeeded, yet only one watch is open on the core.
  ASSERT_EQ(core().launch_watches.size(), 1u) << "one watch at a time";

  // A failure reported by the watch shows as an error toast even though the launch itself
  // succeeded.
  core().launch_watches.take().fail(bn::CoreError(bn::ErrorKind::Launch, "Keine App für rdp:// installiert"));
  drainEvents();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Keine App für rdp:// installiert");
  EXPECT_TRUE(model().toast()->is_error);

  // Watched on for the next failure, until nothing is left to watch.
  ASSERT_EQ(core().launch_watches.size(), 1u);
  // A watch that ends with success and no launch left opens no new watch and leaves the last toast
  // in place.
  core().launch_watches.take().succeed();
  drainEvents();
  EXPECT_TRUE(core().launch_watches.empty());
  EXPECT_EQ(model().toast()->message, "Keine App für rdp:// installiert");

  // A launch reported while the watch was ending is watched anew.
  model().connect(dev("hs/1"), bn::ConnectKind::Rdp);
  core().connects.take().succeed(bn::outcome::Launched{"Remotedesktop zu web-01 geöffnet"});
  drainEvents();
  model().connect(dev("hs/2"), bn::ConnectKind::Sftp);
  core().connects.take().succeed(bn::outcome::Launched{"SFTP zu mac-mini geöffnet"});
  core().launch_watches.take().succeed();
  drainEvents();
  ASSERT_EQ(core().launch_watches.size(), 1u);
  core().launch_watches.take().succeed();
  drainEvents();
  EXPECT_TRUE(core().launch_watches.empty());
}

TEST_F(Operations, BuiltinViewerOutcomeOpensTheViewerWithoutAToast) {
  std::vector<std::string> opened;
  // The stub's open_viewer records the device key with the outcome's host and port.
  StubWindowRouter router(model(), {.open_viewer = [&](const bn::outcome::BuiltinVnc& v, const std::string& key) {
                                      opened.push_back(key + " " + v.host + ":" + std::to_string(v.port));
                                    }});
  model().connect(dev("hs/2"));
  // A BuiltinVnc outcome goes to the viewer with no toast and no launch watch, yet the device
  // still enters recents.
  core().connects.take().succeed(bn::outcome::BuiltinVnc{"mac-mini", "100.64.0.2", 5900, {}, {}});
  drainEvents();
  EXPECT_EQ(opened, (std::vector<std::string>{"hs/2 100.64.0.2:5900"}));
  EXPECT_FALSE(model().toast());
  EXPECT_TRUE(core().launch_watches.empty()) << "nothing was started";
  EXPECT_EQ(recents::list(), (std::vector<std::string>{"hs/2"}));
}

TEST_F(Operations, FailedConnectShowsTheErrorAndLeavesRecentsAlone) {
  // recents is seeded so the test can see that a failure leaves the list as it was.
  recents::add("hs/2");
  model().connect(dev("hs/1"));
  core().connects.take().fail(bn::CoreError(bn::ErrorKind::Launch, "Terminal fehlt"));
  drainEvents();
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Terminal fehlt");
  EXPECT_TRUE(model().toast()->is_error);
  EXPECT_EQ(recents::list(), (std::vector<std::string>{"hs/2"}));
}

TEST_F(Operations, OnePingPerDeviceAtATime) {
  model().ping(dev("hs/1"));
  // A second ping of a device that is already being pinged sends no request.
  model().ping(dev("hs/1"));
  model().ping(dev("hs/2"));
  EXPECT_EQ(core().pings.size(), 2u);
  EXPECT_EQ(model().pinging(), (std::set<std::string>{"hs/1", "hs/2"}));
  bn::PingResult result;
  result.ok = true;
  result.path = "direct";
  // The first request, hs/1, succeeds and its result is stored; hs/2's failure stores nothing and
  // shows its error as a toast.
  core().pings.take().succeed(result);
  core().pings.take().fail(bn::CoreError(bn::ErrorKind::Tailscale, "Tailscale: timeout"));
  drainEvents();
  // Both finishes clear the pinging set.
  EXPECT_TRUE(model().pinging().empty());
  EXPECT_EQ(model().pingResults().at("hs/1").path, "direct");
  EXPECT_EQ(model().pingResults().count("hs/2"), 0u);
  EXPECT_EQ(model().toast()->message, "Tailscale: timeout");
}

TEST_F(Operations, ProbeTakesOverTheCoresSnapshotEvenWhenItFails) {
  model().probe(dev("hs/1"));
  // The fake core's snapshot changes before the probe completes, and the model takes this snapshot
  // over even though the probe failed, which gives hs/1 the port.
  core().snapshot_value->devices[0].open_ports = {{22, "SSH", true, 3}};
  core().device_probes.take().fail(bn::CoreError(bn::ErrorKind::NotFound, "Nicht gefunden: x"));
  drainEvents();
  EXPECT_EQ(dev("hs/1").open_ports.size(), 1u);
  EXPECT_FALSE(model().toast()) << "a failed probe is silent";
}

TEST_F(Operations, SendFileAnnouncesAtOnceAndReportsTheResult) {
  model().sendFile(dev("hs/1"), "/tmp/Bericht Q3.pdf");
  ASSERT_TRUE(model().toast());
  // The toast names the file by its base name at once, before the core reports anything.
  EXPECT_EQ(model().toast()->message, "Sende Bericht Q3.pdf an web-01 …");
  EXPECT_EQ(core().file_sends.front().args, (std::vector<std::string>{"hs/1", "/tmp/Bericht Q3.pdf"}));
  core().file_sends.take().succeed();
  drainEvents();
  // On success the announcement is replaced with the result.
  EXPECT_EQ(model().toast()->message, "Bericht Q3.pdf an web-01 gesendet");
}

TEST_F(Operations, CopySSHKeyNamesTheDevice) {
  model().copySSHKey(dev("hs/2"));
  core().ssh_key_copies.take().succeed(bn::outcome::Launched{"egal"});
  drainEvents();
  // The outcome's own text is ignored; the toast names the device instead.
  EXPECT_EQ(model().toast()->message, "ssh-copy-id für mac-mini gestartet");
}

TEST_F(Operations, CopyPutsPlainTextOnTheClipboard) {
  // The second argument is the name the toast uses for what was copied.
  model().copy("web-01.tail.example.", "DNS-Name");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("web-01.tail.example."));
  EXPECT_EQ(model().toast()->message, "DNS-Name kopiert");
  EXPECT_FALSE(model().toast()->is_error);
}

TEST_F(Operations, OpenMainWindowSelectsOnlyWhenGivenAKey) {
  std::vector<std::string> opened;
  StubWindowRouter router(model(), {.open_window = [&](const std::string& id) { opened.push_back(id); }});
  model().setSidebar(SidebarItem(sidebar::Online{}));
  model().setSearch("x");
  // Without a key the window opens, and the sidebar and search are kept.
  model().openMainWindow(std::nullopt);
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::Online{}));
  EXPECT_EQ(model().search(), "x");
  // With a key the device is selected, the sidebar resets to All and the search is cleared.
  model().openMainWindow("hs/2");
  EXPECT_EQ(model().selection(), "hs/2");
  EXPECT_EQ(model().sidebar(), SidebarItem(sidebar::All{}));
  EXPECT_EQ(model().search(), "");
  // Both calls open the window with the id "main".
  EXPECT_EQ(opened, (std::vector<std::string>{"main", "main"}));
}

// A web connect opens only http(s) addresses: a stored link or a given URL
// with another scheme never reaches the core, and the refusal names it.
TEST_F(Operations, WebConnectRefusesAddressesThatAreNotHttp) {
  struct Case {
    std::string stored_link;                // the device's first web link, if any
    std::optional<std::string> given_url;   // the URL the connect is given, if any
    std::optional<std::string> refused;     // the address named in the refusal; none: the core connects
  };
  const std::vector<Case> cases = {
      {"file:///etc/passwd", std::nullopt, "file:///etc/passwd"},
      {"javascript:alert(1)", std::nullopt, "javascript:alert(1)"},
      {"", "JavaScript:alert(document.cookie)", "JavaScript:alert(document.cookie)"},
      {"intranet.example/admin", std::nullopt, "intranet.example/admin"},
      {"https://ok.example", "file:///home", "file:///home"}, // the given URL wins over the link
      {"file:///etc/passwd", "HTTPS://ok.example", std::nullopt},
      {"Http://ok.example:8080", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt}, // the core builds the device's own address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_link + " | " + c.given_url.value_or("-"));
    bn::Device device = dev("hs/1");
    // An empty stored_link leaves the device with no web links.
    if (!c.stored_link.empty()) device.meta.web_links = {bn::WebLink{"Panel", c.stored_link}};
    // The device's own choice leads to the web as well, without an explicit kind.
    device.meta.default_action = bn::ConnectKind::Web;
    std::optional<bn::ConnectOptions> options;
    // The given URL is the third field of ConnectOptions; the first two stay empty.
    if (c.given_url) options = bn::ConnectOptions{std::nullopt, std::nullopt, *c.given_url};
    model().connect(device, std::nullopt, options);
    drainEvents();
    // A refusal sends nothing to the core and shows an error toast that names the refused address.
    if (c.refused) {
      EXPECT_TRUE(core().connects.empty());
      ASSERT_TRUE(model().toast());
      EXPECT_EQ(model().toast()->message, "Nur http- und https-Adressen werden geöffnet: " + *c.refused);
      EXPECT_TRUE(model().toast()->is_error);
    } else {
      ASSERT_EQ(core().connects.size(), 1u);
      EXPECT_EQ(core().connects.take().args[1], "web");
    }
  }
  // Neither refusals nor connects that never completed add anything to recents.
  EXPECT_TRUE(recents::list().empty());
}

TEST(OperationsWithoutCore, DoNothing) {
  // Parts with a null core and an error text, so the model has no core to send to.
  auto model = AppModel::create(AppModel::Parts{nullptr, "kaputt", nullptr, nullptr});
  model->setSnapshot(makeSnapshot({makeDevice("hs/1", "web-01")}));
  const bn::Device& device = *model->device("hs/1");
  model->connect(device);
  model->ping(device);
  model->sendFile(device, "/tmp/a");
  model->copySSHKey(device);
  model->probe(device);
  drainEvents();
  // No toast and no ping in progress: each operation returned without effect.
  EXPECT_FALSE(model->toast());
  EXPECT_TRUE(model->pinging().empty());
}

} // namespace
} // namespace tdw::app::testing
