// `tdw list` against two Headscale servers on loopback whose API keys lie in
// the keyring, as the settings store them: one refuses its key, the other
// lists its device; there is no local tailscale client.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core.h"
#include "support/build_paths.h"
#include "support/http_test_server.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace tdw::helper {
namespace {

namespace fs = std::filesystem;

// A device whose name holds a C1 control (CSI, which a terminal reads as the
// start of a command) and a tab.
constexpr const char* kOneNode = R"({"nodes": [{"id": "1", "name": "kasse\u009b\t01", "givenName": "kasse\u009b\t01",
  "ipAddresses": ["100.64.0.9"], "online": true, "user": {"id": "1", "name": "laden"}}]})";

// The list shows the device of the server that could be read, standard error
// names the local client and the server that could not be read, each with
// the core's error, and the exit status
// says that something is missing. Names reach the terminal without control
// characters, and no password broker socket of the list's core is left.
TEST(TdwList, NamesTheServersItCouldNotRead) {
  test::HttpTestServer good;
  good.route("GET", "/api/v1/node", {200, kOneNode});
  test::HttpTestServer refusing;
  refusing.fallback({401, R"({"message": "Unauthorized"})"});

  const test::ScratchDir dir;
  const fs::path config = dir / "config" / "Tidewell";
  {
    // The keys go into the keyring the way the settings' server pane saves them.
    const auto core = Core::create(config.string(), (dir / "cache" / "Tidewell").string(), std::nullopt);
    core->save_server(ServerProfile{"laden", "Laden", good.base_url(), std::nullopt, false}, "laden-key");
    core->save_server(ServerProfile{"labor", "Labor", refusing.base_url(), std::nullopt, false}, "labor-key");
  }
  ASSERT_TRUE(fs::is_empty(config / "run"));

  const test::ProgramRun r = test::run_program(
      tdw::test::helper_program(), {"list"},
      {"HOME=" + dir.path().string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
       "XDG_CACHE_HOME=" + (dir / "cache").string(), "PATH=/usr/bin:/bin",
       std::string("DBUS_SESSION_BUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS")},
      dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Name\tIPv4\tStatus\tSystem\tServer\nkasse01\t100.64.0.9\tonline\t–\tLaden\n");
  EXPECT_EQ(r.err,
            "tdw: Die Geräte des lokalen Tailscale-Clients konnten nicht gelesen werden: "
            "Tailscale-CLI nicht gefunden. Pfad in den Einstellungen hinterlegen.\n"
            "tdw: Die Geräte des Servers „Labor“ konnten nicht gelesen werden: API-Key ungültig oder abgelaufen (401)\n");
  const auto requests = refusing.requests();
  const auto node_list = std::find_if(requests.begin(), requests.end(),
                                      [](const auto& request) { return request.target.starts_with("/api/v1/node"); });
  ASSERT_NE(node_list, requests.end());
  EXPECT_EQ(node_list->header("authorization"), "Bearer labor-key") << "the key from the keyring was sent";
  EXPECT_TRUE(fs::is_empty(config / "run")) << "no password broker socket is left";
}

} // namespace
} // namespace tdw::helper
