/*
 * Tests port probing on real loopback sockets: probe_online over a whole snapshot, probe_device
 * for one device, and engine::run_bounded's limit on concurrency. Listener keeps a listening
 * socket whose connections complete in the kernel without ever being accepted, while closed_port
 * returns a port whose socket is already closed. ProbeFixture owns a harness without a tailscale
 * program, one open and one closed port, and helpers that store a snapshot and write the port list
 * into settings. The tests check which devices are due, what goes into the snapshot and what into
 * the probe cache, the error texts, and that repeated probe rounds leave a password-protected VNC
 * server usable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>

#include "engine/parallel.h"
#include "error.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"
#include "support/vnc_event_recorder.h"
#include "support/vnc_real_server.h"
#include "vnc/session.h"
#include "util.h"

namespace tdw {
namespace {

namespace net = boost::asio;
using net::ip::tcp;
using test::EngineHarness;

// A listening socket whose connections the kernel completes; never accepted.
struct Listener {
  // Binding port 0 lets the system pick a free port. This acceptor constructor opens, binds and
  // listens, so connection attempts succeed.
  explicit Listener(const char* address = "127.0.0.1")
      : acceptor(io, tcp::endpoint(net::ip::make_address(address), 0)) {}
  Port port() const { return acceptor.local_endpoint().port(); }
  net::io_context io;
  tcp::acceptor acceptor;
};

// A loopback port on which nothing listens.
Port closed_port() {
  // The acceptor closes when the function returns, so nothing listens on the returned port.
  net::io_context io;
  tcp::acceptor a(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// Online, in the local netmap, with loopback IPv4: such a device is due for probing unless a test
// changes it.
Device device(std::string key, bool online = true) {
  Device d;
  d.key = std::move(key);
  d.ipv4 = "127.0.0.1";
  d.online = online;
  d.in_local_netmap = true;
  return d;
}

struct ProbeFixture : ::testing::Test {
  void store(std::vector<Device> devices) {
    Snapshot s;
    s.devices = std::move(devices);
    // A value that probing must leave untouched, as checked through s.updated_at.
    s.updated_at = 77;
    h.inner().snapshot.store(s);
  }
  // Goes through save_settings, so the core probes exactly these ports, in this order, on its next
  // call.
  void use_ports(std::vector<Port> ports) {
    Settings settings = h.core->settings();
    settings.probe_ports = std::move(ports);
    h.core->save_settings(settings);
  }
  const Device& find(const Snapshot& s, const std::string& key) {
    for (const auto& d : s.devices) {
      if (d.key == key) return d;
    }
    throw std::runtime_error("no " + key);
  }

  // No tailscale program is needed; probing opens TCP connections only.
  EngineHarness h{false};
  Listener open;
  Port closed = closed_port();
};

TEST_F(ProbeFixture, ProbeOnlineNeedsASnapshot) {
  try {
    // No snapshot has been stored yet, so even an age limit of 0 must throw.
    test::run_sync(h.core->probe_online(0));
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Noch keine Daten");
  }
}

TEST_F(ProbeFixture, ProbeOnlineProbesDueTailnetDevicesOnly) {
  // The open port is listed twice and the closed port once, which shows repeats are kept.
  use_ports({open.port(), closed, open.port()});
  const Time now = util::now();
  // With a limit of 60, only devices probed at least 60 seconds ago or never are due. fresh (10 s)
  // is skipped, stale (1000 s) is probed.
  Device fresh = device("s/fresh");
  fresh.probed_at = now - 10;
  Device stale = device("s/stale");
  stale.probed_at = now - 1000;
  Device self = device("s/self");
  self.is_self = true;
  Device api_only = device("s/api");
  api_only.in_local_netmap = false;
  Device no_address = device("s/none");
  no_address.ipv4.reset();
  // Without an IPv4, a DNS name still gives an address, here localhost.
  Device by_name = device("s/name");
  by_name.ipv4.reset();
  by_name.dns_name = "localhost";
  store({device("s/a"), fresh, stale, self, api_only, device("s/off", false), no_address, by_name});

  const Snapshot s = *test::run_sync(h.core->probe_online(60));
  for (const char* key : {"s/a", "s/stale", "s/name"}) {
    const Device& d = find(s, key);
    ASSERT_TRUE(d.probed_at) << key;
    ASSERT_EQ(d.open_ports.size(), 2u) << key; // repeats kept, closed dropped
    EXPECT_EQ(d.open_ports[0].port, open.port());
  }
  for (const char* key : {"s/fresh", "s/self", "s/api", "s/off", "s/none"}) {
    EXPECT_TRUE(find(s, key).open_ports.empty()) << key;
  }
  // A device that was not due keeps its old timestamp.
  EXPECT_EQ(find(s, "s/fresh").probed_at, now - 10);
  EXPECT_EQ(s.updated_at, 77);

  // The cache holds every result, closed ports too, sorted by port.
  const auto entry = h.inner().probe_cache.with([](ProbeCache& c) { return c.at("s/a"); });
  // Three entries: the two open repeats and the closed port.
  ASSERT_EQ(entry.ports.size(), 3u);
  EXPECT_TRUE(std::is_sorted(entry.ports.begin(), entry.ports.end(),
                             [](const PortStatus& a, const PortStatus& b) { return a.port < b.port; }));
}

TEST_F(ProbeFixture, AgeLimitIsInclusive) {
  use_ports({open.port()});
  const Time now = util::now();
  Device d = device("s/x");
  // The last probe was 110 seconds before now.
  d.probed_at = now - 110;
  store({d});
  // Younger than the limit: kept (the limit leaves room for a slow machine's
  // seconds between storing and probing).
  const Snapshot later = *test::run_sync(h.core->probe_online(170));
  EXPECT_EQ(find(later, "s/x").probed_at, now - 110);
  // Exactly as old as the limit, or older by then: probed again.
  const Snapshot due = *test::run_sync(h.core->probe_online(110));
  EXPECT_GE(*find(due, "s/x").probed_at, now);
}

TEST_F(ProbeFixture, ProbeDeviceReturnsEveryPortAndStoresTheOpenOnes) {
  // Offline and IPv6-only: probe_device does not skip offline devices, and it reaches the device
  // over ::1.
  Device offline_v6 = device("s/v6", false);
  offline_v6.ipv4.reset();
  offline_v6.ipv6 = "::1";
  Listener open6("::1");
  store({offline_v6, device("s/bare")});
  use_ports({closed, open6.port()});

  const auto results = test::run_sync(h.core->probe_device("s/v6"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const PortStatus& p) { return p.open; }), 1);
  // Reads the device back from the stored snapshot to see what was kept.
  const Device stored = h.inner().device("s/v6");
  ASSERT_EQ(stored.open_ports.size(), 1u);
  EXPECT_EQ(stored.open_ports[0].port, open6.port());

  // An empty port list still records the probe.
  use_ports({});
  EXPECT_TRUE(test::run_sync(h.core->probe_device("s/bare")).empty());
  EXPECT_TRUE(h.inner().device("s/bare").probed_at);
}

TEST_F(ProbeFixture, ProbeDeviceErrors) {
  Device none = device("s/none");
  none.ipv4.reset();
  store({none});
  try {
    test::run_sync(h.core->probe_device("s/none"));
    FAIL();
  } catch (const CoreError& e) {
    // The device is in the snapshot but has no address.
    EXPECT_EQ(e.message(), "Nicht gefunden: Keine Adresse");
  }
  try {
    test::run_sync(h.core->probe_device("s/missing"));
    FAIL();
  } catch (const CoreError& e) {
    // Unknown key: the lookup error names it.
    EXPECT_EQ(e.message(), "Nicht gefunden: Gerät s/missing");
  }
}

TEST_F(ProbeFixture, ProbeRoundsLeaveATigerVncServerOpenToTheUser) {
  // Xvnc turns an address away after five connections without a login.
  test::VncTestServer server(test::VncTestServer::Options{.password = std::string("tide1234")});
  // Without a working server there is nothing to test, so the test stops here.
  ASSERT_TRUE(server.ok()) << server.reason();
  use_ports({server.port()});
  Device d = device("s/desk");
  // The probed port is also recorded as this device's VNC port.
  d.meta.vnc_port = server.port();
  store({d});
  // Twelve rounds is well over five connections. Each round must still find the port open.
  for (int round = 0; round < 12; ++round) {
    const Snapshot s = *test::run_sync(h.core->probe_online(0));
    ASSERT_EQ(find(s, "s/desk").open_ports.size(), 1u) << round;
  }

  // After all the rounds, a real session with the password must still connect.
  auto recorder = std::make_shared<test::VncEventRecorder>();
  vnc::VncConfig config;
  config.host = "127.0.0.1";
  config.port = server.port();
  config.password = "tide1234";
  auto session = vnc::VncSession::create(config, recorder);
  const auto connected = recorder->wait_for<vnc::events::Connected>();
  // Waits for a disconnect only if one was already recorded, so the failure message can show its
  // reason.
  const auto gone = recorder->count<vnc::events::Disconnected>()
                        ? recorder->wait_for<vnc::events::Disconnected>()
                        : std::nullopt;
  ASSERT_TRUE(connected) << (gone ? gone->reason : "no end either");
  EXPECT_EQ(connected->security, "VNC-Passwort");
  // The server must not have refused the session as blocked.
  EXPECT_EQ(recorder->count<vnc::events::Blocked>(), 0u);
}

TEST(RunBounded, NeverRunsMoreThanTheLimitAtOnce) {
  std::atomic<int> active{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  // Each task raises `active`, lifts `most` to the highest count seen, then pauses 5 ms so that
  // tasks overlap.
  std::function<net::awaitable<void>(std::size_t)> task = [&](std::size_t) -> net::awaitable<void> {
    const int now_active = ++active;
    int seen = most.load();
    // compare_exchange_weak reloads `seen` on failure. The loop stops once `most` is at least
    // now_active.
    while (now_active > seen && !most.compare_exchange_weak(seen, now_active)) {
    }
    net::steady_timer pause(co_await net::this_coro::executor, std::chrono::milliseconds(5));
    co_await pause.async_wait(net::use_awaitable);
    --active;
    ++done;
  };
  // Forty tasks with at most sixteen at once.
  test::run_sync(engine::run_bounded(40, 16, std::move(task)));
  EXPECT_EQ(done, 40);
  // Exactly 16 shows that the limit is both kept and reached.
  EXPECT_EQ(most, 16);
}

} // namespace
} // namespace tdw
