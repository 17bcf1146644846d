// Operations from several threads at once. Meant to be run under
// ThreadSanitizer as well (a build with -DTDW_TSAN=ON).

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <future>
#include <thread>

#include "support/engine_harness.h"
#include "support/http_test_server.h"
#include "support/run_sync.h"

namespace tdw {
namespace {

using test::EngineHarness;
using test::HttpTestServer;

template <class T>
std::future<T> start(boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(rt(), std::move(task), boost::asio::use_future);
}

TEST(Concurrency, ConfigurationChangesFromManyThreadsAllReachTheFile) {
  EngineHarness h(false);
  constexpr int kThreads = 8;
  constexpr int kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string key = "srv/" + std::to_string(t * 100 + i);
        if (i % 2 == 0) {
          h.core->set_favorite(key, true);
        } else {
          DeviceMeta meta;
          meta.notes = key;
          h.core->save_device_meta(key, meta);
        }
      }
      h.core->save_server(ServerProfile{"s" + std::to_string(t), "S", "hs.example", std::nullopt, false},
                          std::string("key"));
    });
  }
  for (auto& t : threads) t.join();
  const AppConfig stored = AppConfig::load(h.config_dir());
  EXPECT_EQ(stored.devices.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(stored.servers.size(), static_cast<std::size_t>(kThreads));
  EXPECT_EQ(stored.credentials.size(), static_cast<std::size_t>(kThreads));
}

TEST(Concurrency, RefreshesProbesAndEditsTogether) {
  HttpTestServer api;
  api.route("GET", "/api/v1/node",
            {200, test::nodes_json({test::NodeJson{.id = 1, .ips = {"127.0.0.1"}, .name = "a"},
                                    test::NodeJson{.id = 2, .ips = {"127.0.0.1"}, .name = "b"}})});
  api.route("GET", "/version", {200, R"({"version":"v0.26.1"})"});
  EngineHarness h;
  test::StatusJson status;
  status.self = test::PeerJson{.id = "9", .node_id = 9, .host_name = "me", .ips = {"100.64.0.9"}};
  h.tailscale.answer("status", status.text());
  h.tailscale.answer("debug", R"({"ControlURL":"https://login.example.org"})");
  const ServerProfile srv = h.add_server("S", api.base_url(), "k");
  test::run_sync(h.core->refresh(true));

  // From now on the server fails: every refresh must still show its nodes.
  api.route("GET", "/api/v1/node", {503, "busy"});
  std::vector<std::future<SharedSnapshot>> refreshes;
  for (int i = 0; i < 12; ++i) refreshes.push_back(start(h.core->refresh(i % 3 != 0)));
  std::vector<std::future<SharedSnapshot>> probes;
  for (int i = 0; i < 4; ++i) probes.push_back(start(h.core->probe_online(0)));
  std::thread editor([&] {
    for (int i = 0; i < 10; ++i) h.core->set_favorite(srv.id + "/1", i % 2 == 0);
  });
  for (auto& f : refreshes) {
    const Snapshot s = *f.get();
    std::size_t of_server = 0;
    for (const auto& d : s.devices) of_server += d.server_id == srv.id ? 1 : 0;
    EXPECT_EQ(of_server, 2u);
  }
  for (auto& f : probes) f.get();
  editor.join();
  EXPECT_FALSE(h.core->snapshot()->servers.at(0).api_ok);
}

TEST(Concurrency, OnboardingHappensOnceAcrossConcurrentRefreshes) {
  EngineHarness h;
  test::StatusJson status;
  status.self = test::PeerJson{.id = "9", .node_id = 9, .host_name = "me", .ips = {"100.64.0.9"}};
  h.tailscale.answer("status", status.text());
  h.tailscale.answer("debug", R"({"ControlURL":"https://hs.example.net"})");
  std::vector<std::future<SharedSnapshot>> refreshes;
  for (int i = 0; i < 8; ++i) refreshes.push_back(start(h.core->refresh(false)));
  for (auto& f : refreshes) f.get();
  EXPECT_EQ(h.core->servers().size(), 1u);
  EXPECT_EQ(AppConfig::load(h.config_dir()).servers.size(), 1u);
}

} // namespace
} // namespace tdw
