// The VNC ports found open, as the probes, the user's "Prüfen" and the
// built-in viewer keep them across starts: a TigerVNC server counts every
// connection that closes before logging in and turns the address away after
// five.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "engine/vnc_findings_file.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"
#include "support/vnc_event_recorder.h"
#include "support/vnc_real_server.h"
#include "util.h"
#include "vnc/session.h"

namespace tdw {
namespace {

namespace net = boost::asio;
using net::ip::tcp;
using namespace std::chrono_literals;
using test::EngineHarness;

// A listening socket on loopback that counts the connections made to it:
// each one waits in the kernel's queue until taken here.
struct CountingListener {
  explicit CountingListener(Port port = 0) : acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), port)) {}
  Port port() const { return acceptor.local_endpoint().port(); }
  std::size_t take() {
    acceptor.non_blocking(true);
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s(io);
      acceptor.accept(s, ec);
      if (ec) return taken;
      ++taken;
    }
  }
  net::io_context io;
  tcp::acceptor acceptor;
  std::size_t taken = 0;
};

// A loopback port on which nothing listens.
Port closed_port() {
  net::io_context io;
  tcp::acceptor a(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

Device device(std::string key, std::optional<Port> vnc_port, bool online = true) {
  Device d;
  d.key = std::move(key);
  d.ipv4 = "127.0.0.1";
  d.online = online;
  d.in_local_netmap = true;
  d.meta.vnc_port = vnc_port;
  return d;
}

const PortStatus* result_for(const std::vector<PortStatus>& ports, Port port) {
  for (const PortStatus& p : ports) {
    if (p.port == port) return &p;
  }
  return nullptr;
}

struct VncFindingTest : ::testing::Test {
  void store(std::vector<Device> devices) {
    Snapshot s;
    s.devices = std::move(devices);
    h.inner().snapshot.store(s);
  }
  void use_ports(std::vector<Port> ports) {
    Settings settings = h.core->settings();
    settings.probe_ports = std::move(ports);
    h.core->save_settings(settings);
  }
  // The application ends and starts again on the same folders.
  void restart() {
    h.store = nullptr;
    h.launcher = nullptr;
    h.core.reset();
    h.core = Core::create(h.config_dir().string(), cache().string(), std::nullopt,
                          Core::Seams{std::make_unique<keychain::MemoryStore>(),
                                      std::make_unique<test::RecordingLauncher>()});
  }
  std::vector<PortStatus> probe_online(const std::string& key) {
    const Snapshot s = *test::run_sync(h.core->probe_online(0));
    for (const Device& d : s.devices) {
      if (d.key == key) return d.open_ports;
    }
    throw std::runtime_error("no " + key);
  }
  std::vector<PortStatus> check(const std::string& key) { return test::run_sync(h.core->probe_device(key)); }
  // Found at `at` (the viewer's login or a probe of that time).
  void found(const std::string& key, Port port, Time at) {
    h.inner().vnc_findings.found_open(key, "127.0.0.1", port, std::nullopt, at);
  }
  std::filesystem::path cache() const { return h.dir / "cache"; }
  VncFindings on_disk() const { return engine::read_vnc_findings(cache()); }

  EngineHarness h{false};
};

TEST_F(VncFindingTest, PeriodicProbesConnectToAVncPortFoundOpenOnlyOnceAcrossStartsAndSleeps) {
  // The device's own VNC port stands in for 5900–5909, which a test cannot take.
  CountingListener vnc;
  CountingListener web;
  use_ports({vnc.port(), web.port()});
  const Device d = device("s/mac", vnc.port());
  store({d});

  for (int round = 0; round < 3; ++round) ASSERT_EQ(probe_online("s/mac").size(), 2u) << round;
  EXPECT_EQ(vnc.take(), 1u);
  EXPECT_EQ(web.take(), 3u);
  const auto first = h.inner().vnc_findings.open_ports("s/mac", "127.0.0.1", 0);
  ASSERT_EQ(first.size(), 1u);

  // The device sleeps and wakes up.
  store({device("s/mac", vnc.port(), false)});
  test::run_sync(h.core->probe_online(0));
  store({d});
  EXPECT_EQ(probe_online("s/mac").size(), 2u);
  EXPECT_EQ(vnc.take(), 1u);

  // The application starts again: the finding comes from the cache folder,
  // with the latency it was found with.
  restart();
  store({d});
  const auto after_start = probe_online("s/mac");
  ASSERT_EQ(after_start.size(), 2u);
  EXPECT_EQ(*result_for(after_start, vnc.port()), first[0]);
  EXPECT_EQ(vnc.take(), 1u);
  EXPECT_EQ(web.take(), 5u);

  struct stat st {};
  ASSERT_EQ(::stat((cache() / engine::kVncFindingsFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto kept = on_disk();
  ASSERT_EQ(kept.count("s/mac"), 1u);
  EXPECT_EQ(kept.at("s/mac").address, "127.0.0.1");
  ASSERT_EQ(kept.at("s/mac").ports.size(), 1u);
  EXPECT_EQ(kept.at("s/mac").ports[0].port, vnc.port());
}

TEST_F(VncFindingTest, ADamagedFileCountsAsNoFindingsAndIsReplaced) {
  CountingListener vnc;
  use_ports({vnc.port()});
  std::filesystem::create_directories(cache());
  {
    std::ofstream out(cache() / engine::kVncFindingsFile);
    out << R"({"version":1,"devices":{"s/mac":{"address":"127.0.0.1","ports":[{"port":)";
  }
  restart();
  store({device("s/mac", vnc.port())});
  EXPECT_EQ(probe_online("s/mac").size(), 1u);
  EXPECT_EQ(vnc.take(), 1u);
  ASSERT_EQ(on_disk().count("s/mac"), 1u);
}

TEST_F(VncFindingTest, CheckTakesAFindingOfTheLastTenMinutesAndConnectsOtherwise) {
  CountingListener vnc;
  CountingListener web;
  use_ports({web.port(), vnc.port()});
  store({device("s/mac", vnc.port())});
  probe_online("s/mac");
  EXPECT_EQ(vnc.take(), 1u);

  for (int press = 0; press < 3; ++press) {
    const auto results = check("s/mac");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(result_for(results, vnc.port())->open);
  }
  EXPECT_EQ(vnc.take(), 1u);
  EXPECT_EQ(web.take(), 4u);

  // Found eleven minutes ago: "Prüfen" connects, and the finding is new again.
  found("s/mac", vnc.port(), util::now() - 660);
  const Time before = util::now();
  EXPECT_TRUE(result_for(check("s/mac"), vnc.port())->open);
  EXPECT_EQ(vnc.take(), 2u);
  EXPECT_GE(on_disk().at("s/mac").ports.at(0).found_at, before);
  check("s/mac");
  EXPECT_EQ(vnc.take(), 2u);
}

TEST_F(VncFindingTest, ACheckThatFindsTheVncPortClosedDropsItsFinding) {
  auto vnc = std::make_unique<CountingListener>();
  const Port port = vnc->port();
  use_ports({port});
  store({device("s/mac", port)});
  probe_online("s/mac");
  ASSERT_EQ(on_disk().count("s/mac"), 1u);

  // The VNC server has gone; its finding is older than ten minutes.
  vnc.reset();
  found("s/mac", port, util::now() - 700);
  const auto results = check("s/mac");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].open);
  EXPECT_TRUE(h.inner().vnc_findings.copy().empty());
  EXPECT_TRUE(on_disk().empty());
  EXPECT_TRUE(h.inner().device("s/mac").open_ports.empty());

  // Back again: the periodic probe connects once and keeps the new finding.
  CountingListener again(port);
  probe_online("s/mac");
  probe_online("s/mac");
  EXPECT_EQ(again.take(), 1u);
}

TEST_F(VncFindingTest, TheViewersLoginIsAFreshFindingAndItsFailedConnectionDropsOne) {
  test::VncTestServer server(test::VncTestServer::Options{});
  ASSERT_TRUE(server.ok()) << server.reason();
  const Port gone = closed_port();
  use_ports({server.port(), gone});
  store({device("s/desk", server.port()), device("s/other", std::nullopt)});
  found("s/desk", gone, util::now() - 5);

  const Time before = util::now();
  {
    auto recorder = std::make_shared<test::VncEventRecorder>();
    auto session = vnc::VncSession::create(vnc::VncConfig{.host = "127.0.0.1", .port = server.port()}, recorder);
    ASSERT_TRUE(recorder->wait_for<vnc::events::Connected>());
    session->disconnect();
  }
  // Every device at that address has it now, and it reaches the file.
  for (const char* key : {"s/desk", "s/other"}) {
    const auto open = h.inner().vnc_findings.open_ports(key, "127.0.0.1", before);
    ASSERT_TRUE(result_for(open, server.port())) << key;
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (on_disk().count("s/other") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(on_disk().count("s/other"), 1u);

  // A viewer that cannot connect drops the port's finding.
  {
    auto recorder = std::make_shared<test::VncEventRecorder>();
    auto session = vnc::VncSession::create(vnc::VncConfig{.host = "127.0.0.1", .port = gone}, recorder);
    ASSERT_TRUE(recorder->wait_for<vnc::events::Disconnected>());
  }
  EXPECT_FALSE(result_for(h.inner().vnc_findings.open_ports("s/desk", "127.0.0.1", 0), gone));

  // "Prüfen" right after the login takes its finding: the server saw no
  // connection that did not log in.
  const auto results = check("s/desk");
  EXPECT_TRUE(result_for(results, server.port())->open);
  EXPECT_FALSE(result_for(results, gone)->open);
  EXPECT_EQ(test::unauthenticated_connections(server.log()), 0u) << server.log();
}

TEST_F(VncFindingTest, TenStartsAndSixChecksLeaveTigerVncOpenToTheViewersFirstLogin) {
  test::VncTestServer server(test::VncTestServer::Options{.password = std::string("tide1234")});
  ASSERT_TRUE(server.ok()) << server.reason();
  test::StatusJson status;
  status.self = test::PeerJson{.id = "1", .node_id = 1, .public_key = "nodekey:self", .host_name = "me",
                               .ips = {"100.64.0.1"}};
  status.peers.push_back(test::PeerJson{.id = "2", .node_id = 2, .public_key = "nodekey:desk",
                                        .host_name = "desk", .ips = {"127.0.0.1"}});
  h.tailscale.answer("status", status.text());
  Settings settings = h.core->settings();
  settings.tailscale_path = h.tailscale.path();
  settings.probe_ports = {22, server.port()};
  h.core->save_settings(settings);

  const Snapshot first = *test::run_sync(h.core->refresh(true));
  std::string key;
  for (const Device& d : first.devices) {
    if (!d.is_self) key = d.key;
  }
  ASSERT_FALSE(key.empty());
  DeviceMeta meta;
  meta.vnc_port = server.port();
  h.core->save_device_meta(key, meta);

  // Each start refreshes and probes the online devices, as the first tick
  // of the application does.
  for (int start = 0; start < 10; ++start) {
    restart();
    test::run_sync(h.core->refresh(true));
    const Snapshot s = *test::run_sync(h.core->probe_online(110));
    bool vnc_open = false;
    for (const Device& d : s.devices) {
      if (d.key == key) vnc_open = result_for(d.open_ports, server.port()) != nullptr;
    }
    ASSERT_TRUE(vnc_open) << start;
  }
  for (int press = 0; press < 6; ++press) {
    ASSERT_TRUE(result_for(check(key), server.port())->open) << press;
  }

  auto recorder = std::make_shared<test::VncEventRecorder>();
  auto session = vnc::VncSession::create(
      vnc::VncConfig{.host = "127.0.0.1", .port = server.port(), .password = std::string("tide1234")}, recorder);
  const auto connected = recorder->wait_for<vnc::events::Connected>();
  ASSERT_TRUE(connected) << server.log();
  EXPECT_EQ(connected->security, "VNC-Passwort");
  EXPECT_EQ(recorder->count<vnc::events::Blocked>(), 0u);
  EXPECT_EQ(recorder->count<vnc::events::CredentialsRequired>(), 0u);
  session->disconnect();

  // One connection without a login in all: the probe of the first start.
  const std::size_t unauthenticated = test::unauthenticated_connections(server.log());
  std::cout << "Xvnc saw " << unauthenticated << " connection(s) from the app that did not log in\n";
  EXPECT_EQ(unauthenticated, 1u) << server.log();
}

} // namespace
} // namespace tdw
