// The VNC ports found open, as the probes, the user's "Prüfen" and the
// built-in viewer keep them across starts: a TigerVNC server counts every
// connection that closes before logging in, forgets the count only at a
// login, and turns the address away after five.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr Time kDay = 24 * 60 * 60;

// A listener whose backlog is full: further connections get no answer, as
// from a device asleep. Empty when the backlog never fills up.
struct SilentListener {
  SilentListener() {
    listener.acceptor.listen(0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 64 && !silent; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return;
      fillers.push_back(fd);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) continue;
      if (errno != EINPROGRESS) return;
      pollfd p{fd, POLLOUT, 0};
      silent = ::poll(&p, 1, 100) == 0;
    }
  }
  ~SilentListener() {
    for (int fd : fillers) ::close(fd);
  }
  Port port() const { return listener.port(); }
  CountingListener listener;
  std::vector<int> fillers;
  bool silent = false;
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
  // A day passes while the application is not running: every time in the
  // file moves a day back.
  void a_day_passes() {
    VncFindings findings = on_disk();
    for (auto& [key, device] : findings) {
      device.seen_at -= kDay;
      for (VncFinding& f : device.ports) f.found_at -= kDay;
    }
    engine::write_vnc_findings(cache(), findings, util::now());
  }
  bool has_finding(const std::string& key, Port port) {
    return result_for(h.inner().vnc_findings.open_ports(key, "127.0.0.1"), port) != nullptr;
  }
  // The built-in viewer's session to the port, until it ends.
  void viewer_fails_at(Port port) {
    auto recorder = std::make_shared<test::VncEventRecorder>();
    auto session = vnc::VncSession::create(vnc::VncConfig{.host = "127.0.0.1", .port = port}, recorder);
    ASSERT_TRUE(recorder->wait_for<vnc::events::Disconnected>(20s));
  }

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
  const auto first = h.inner().vnc_findings.open_ports("s/mac", "127.0.0.1");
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

TEST_F(VncFindingTest, CheckNeverConnectsToAVncPortFoundOpenHoweverOldItsFinding) {
  CountingListener vnc;
  CountingListener web;
  use_ports({web.port(), vnc.port()});
  store({device("s/mac", vnc.port())});
  probe_online("s/mac");
  EXPECT_EQ(vnc.take(), 1u);

  for (const Time age : {Time{0}, Time{660}, kDay, 20 * kDay}) {
    found("s/mac", vnc.port(), util::now() - age);
    const auto results = check("s/mac");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(result_for(results, vnc.port())->open) << age;
  }
  EXPECT_EQ(vnc.take(), 1u);
  EXPECT_EQ(web.take(), 5u);
  // The services list shows it open, with the latency it was found with.
  EXPECT_TRUE(result_for(h.inner().device("s/mac").open_ports, vnc.port()));
}

TEST_F(VncFindingTest, OnlyTheViewersRefusedConnectionDropsAFinding) {
  auto vnc = std::make_unique<CountingListener>();
  const Port port = vnc->port();
  use_ports({port});
  store({device("s/mac", port)});
  probe_online("s/mac");
  ASSERT_EQ(on_disk().count("s/mac"), 1u);

  // The VNC server has gone: "Prüfen" still shows the finding, without
  // connecting; the user's viewer is refused and drops it.
  vnc.reset();
  EXPECT_TRUE(check("s/mac")[0].open);
  ASSERT_TRUE(has_finding("s/mac", port));
  viewer_fails_at(port);
  EXPECT_FALSE(has_finding("s/mac", port));
  const auto results = check("s/mac");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].open);
  EXPECT_TRUE(h.inner().device("s/mac").open_ports.empty());

  // Back again: the periodic probe connects once and keeps the new finding.
  CountingListener again(port);
  probe_online("s/mac");
  probe_online("s/mac");
  EXPECT_EQ(again.take(), 1u);
}

// A suite of its own, on the same fixture: it skips where the loopback
// backlog never fills up.
using VncFindingOfADeviceAsleep = VncFindingTest;

TEST_F(VncFindingOfADeviceAsleep, AViewerConnectionWithoutAnAnswerKeepsTheFinding) {
  // A device asleep answers nothing: the viewer gives up after its time
  // limit, and the finding stays for the device's next wake-up.
  SilentListener asleep;
  if (!asleep.silent) GTEST_SKIP() << "the loopback backlog never filled up";
  use_ports({asleep.port()});
  store({device("s/mac", asleep.port())});
  found("s/mac", asleep.port(), util::now() - 5);
  h.inner().vnc_findings.save();
  viewer_fails_at(asleep.port());
  EXPECT_TRUE(has_finding("s/mac", asleep.port()));
  EXPECT_EQ(on_disk().count("s/mac"), 1u);
}

TEST_F(VncFindingTest, ADeviceSeenOnlineKeepsItsFindingsAndOneAwayForThirtyDaysLosesThem) {
  CountingListener vnc;
  use_ports({vnc.port()});
  Device away = device("s/away", vnc.port(), false);
  away.ipv4 = "127.0.0.2";
  store({device("s/mac", vnc.port()), away});
  // Found long ago, and seen online ever since by the probes of every start.
  h.inner().vnc_findings.found_open("s/mac", "127.0.0.1", vnc.port(), 4, util::now() - 40 * kDay);
  h.inner().vnc_findings.found_open("s/away", "127.0.0.2", vnc.port(), 4, util::now() - 31 * kDay);
  const Time before = util::now();
  EXPECT_TRUE(result_for(probe_online("s/mac"), vnc.port()));
  EXPECT_EQ(vnc.take(), 0u);
  const VncFindings kept = on_disk();
  ASSERT_EQ(kept.count("s/mac"), 1u);
  EXPECT_GE(kept.at("s/mac").seen_at, before);
  EXPECT_EQ(kept.count("s/away"), 0u);
  EXPECT_EQ(h.inner().vnc_findings.copy().count("s/away"), 0u);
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
  const VncFindings findings = h.inner().vnc_findings.copy();
  for (const char* key : {"s/desk", "s/other"}) {
    ASSERT_EQ(findings.count(key), 1u) << key;
    EXPECT_EQ(findings.at(key).ports.back().port, server.port()) << key;
    EXPECT_GE(findings.at(key).ports.back().found_at, before) << key;
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (on_disk().count("s/other") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(on_disk().count("s/other"), 1u);

  // A viewer refused at a port drops the port's finding.
  viewer_fails_at(gone);
  EXPECT_FALSE(has_finding("s/desk", gone));

  // "Prüfen" right after the login takes its finding: the server saw no
  // connection that did not log in.
  const auto results = check("s/desk");
  EXPECT_TRUE(result_for(results, server.port())->open);
  EXPECT_FALSE(result_for(results, gone)->open);
  EXPECT_EQ(test::unauthenticated_connections(server.log()), 0u) << server.log();
}

TEST_F(VncFindingTest, TenStartsAndSixDaysOfChecksLeaveTigerVncOpenToTheViewersFirstLogin) {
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
  // Then one "Prüfen" a day for six days, without a login in between: the
  // finding, a day older each time, stands in for the port.
  for (int day = 0; day < 6; ++day) {
    a_day_passes();
    restart();
    h.inner().snapshot.store(first);
    ASSERT_TRUE(result_for(check(key), server.port())->open) << day;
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
