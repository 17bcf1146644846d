#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>

#include "error.h"
#include "runtime.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"

namespace tdw {
namespace {

using test::EngineHarness;

struct ConnectFixture : ::testing::Test {
  ConnectFixture() {
    Device d;
    d.key = "srv/5";
    d.server_id = "srv";
    d.name = "box";
    d.ipv4 = "100.64.0.5";
    d.tags = {"tag:vnc"};
    Snapshot s;
    s.devices = {d};
    h.inner().snapshot.store(s);
  }
  EngineHarness h{false};
};

TEST_F(ConnectFixture, OpensThroughTheLauncherWithTheEnginesCredential) {
  const ConnectOutcome web = test::run_sync(h.core->connect("srv/5", ConnectKind::Web, std::nullopt));
  EXPECT_EQ(std::get<outcome::Launched>(web).description, "http://100.64.0.5 geöffnet");
  ASSERT_EQ(h.launcher->started.size(), 1u);

  h.core->set_credential(scope::Tag{"srv", "tag:vnc"}, ConnectKind::Vnc, Credential{"viewer", "geheim"});
  const ConnectOutcome vnc = test::run_sync(h.core->connect("srv/5", ConnectKind::Vnc, std::nullopt));
  const auto& builtin = std::get<outcome::BuiltinVnc>(vnc);
  EXPECT_EQ(builtin.host, "100.64.0.5");
  EXPECT_EQ(builtin.port, 5900);
  EXPECT_EQ(builtin.username, "viewer");
  EXPECT_EQ(builtin.password, "geheim");
}

TEST_F(ConnectFixture, AnOpenerThatFailsAfterItsStartReachesTheWatch) {
  // Nothing watched: the watch ends at once.
  EXPECT_NO_THROW(test::run_sync(h.core->watch_launches()));

  const ConnectOutcome rdp = test::run_sync(h.core->connect("srv/5", ConnectKind::Rdp, std::nullopt));
  EXPECT_EQ(std::get<outcome::Launched>(rdp).description, "Remotedesktop zu box geöffnet");
  ASSERT_EQ(h.launcher->late_ends.size(), 1u);
  auto watching = boost::asio::co_spawn(rt(), h.core->watch_launches(), boost::asio::use_future);

  // xdg-open gives up late.
  h.launcher->late_ends.front()(launch::StartResult::exited(3));
  ASSERT_EQ(watching.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  try {
    watching.get();
    ADD_FAILURE() << "the late failure was not reported";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Keine App für rdp:// installiert");
  }

  h.launcher->late_ends.clear(); // the opener has ended
  EXPECT_NO_THROW(test::run_sync(h.core->watch_launches()));
}

TEST_F(ConnectFixture, UnknownDeviceAndSshCommand) {
  try {
    test::run_sync(h.core->connect("srv/9", ConnectKind::Ssh, std::nullopt));
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Nicht gefunden: Gerät srv/9");
  }
  EXPECT_THROW(test::run_sync(h.core->copy_ssh_key("srv/9")), CoreError);
  DeviceMeta meta;
  meta.ssh_user = "pi";
  meta.ssh_port = 2200;
  h.core->save_device_meta("srv/5", meta);
  EXPECT_EQ(h.core->ssh_command("srv/5"), "ssh -p 2200 -o StrictHostKeyChecking=accept-new pi@100.64.0.5");
}

} // namespace
} // namespace tdw
