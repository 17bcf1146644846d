/*
 * Exercises the core's local-client operations (ping, file sending, listing and switching
 * profiles, bringing the client up or down) against a scripted tailscale program in EngineHarness.
 * Each test stores a snapshot of devices, scripts the program's answer for a subcommand with
 * h.tailscale.answer, runs the core coroutine to completion with test::run_sync, and checks both
 * the result and the command line the program last received through calls().back(). Errors are
 * compared as full text through test::error_text, so the exact message wording is part of what is
 * checked. A harness built with false has no program.
 */
#include <gtest/gtest.h>

#include "error.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"

namespace tdw {
namespace {

using test::EngineHarness;

// Replaces the harness snapshot with one that holds only these devices; every other Snapshot field
// stays default. The core's device lookups by key read from this snapshot.
void store_devices(EngineHarness& h, std::vector<Device> devices) {
  Snapshot s;
  s.devices = std::move(devices);
  h.inner().snapshot.store(s);
}

// Sets only the key, addresses and DNS name. With no IPv4, no IPv6 and an empty DNS name, the core
// reports the device as having no address.
Device device(std::string key, std::optional<std::string> ipv4, std::optional<std::string> ipv6 = std::nullopt,
              std::string dns = "") {
  Device d;
  d.key = std::move(key);
  d.ipv4 = std::move(ipv4);
  d.ipv6 = std::move(ipv6);
  d.dns_name = std::move(dns);
  return d;
}

// The first device has only IPv6, so the ping goes to fd7a::6. The second has both families, and
// its ping goes to the IPv4, so IPv4 comes first when present.
TEST(LocalClient, PingUsesTheFirstAddressAndParsesBothStreams) {
  EngineHarness h;
  store_devices(h, {device("s/6", std::nullopt, "fd7a::6"), device("s/4", "100.64.0.4", "fd7a::4")});
  h.tailscale.answer("ping", "pong from six (fd7a::6) via 1.2.3.4:41641 in 12ms\n");
  // The pong line ends in "in 12ms", which becomes a latency of 12.0.
  const PingResult six = test::run_sync(h.core->ping("s/6"));
  EXPECT_TRUE(six.ok);
  EXPECT_EQ(six.latency_ms, 12.0);
  EXPECT_EQ(h.tailscale.calls().back(), "ping --c 3 --timeout 3s fd7a::6");

  // No pong and a failing exit status is a result, not an error.
  h.tailscale.answer("ping", "", 1, "ping \"100.64.0.4\" timed out\nno reply\n");
  // The reply comes only on the error stream, with exit status 1. raw must keep that text, so "no
  // reply" can still be found in it.
  const PingResult four = test::run_sync(h.core->ping("s/4"));
  EXPECT_FALSE(four.ok);
  EXPECT_NE(four.raw.find("no reply"), std::string::npos);
  EXPECT_EQ(h.tailscale.calls().back(), "ping --c 3 --timeout 3s 100.64.0.4");
}

TEST(LocalClient, LookupThenProgramThenAddress) {
  EngineHarness h;
  store_devices(h, {device("s/none", std::nullopt)});
  // "s/x" is not in the snapshot, so the lookup fails first and names the missing key.
  EXPECT_EQ(test::error_text([&] { test::run_sync(h.core->ping("s/x")); }), "Nicht gefunden: Gerät s/x");
  // The device exists but has no IPv4, no IPv6 and no DNS name.
  EXPECT_EQ(test::error_text([&] { test::run_sync(h.core->ping("s/none")); }), "Nicht gefunden: Keine Adresse");
  EXPECT_EQ(test::error_text([&] { test::run_sync(h.core->send_file("s/none", "/tmp/a")); }),
            "Nicht gefunden: Keine Adresse");

  // The device still has no address, yet the error is about the missing program, so the program
  // check runs before the address check.
  EngineHarness without(false);
  store_devices(without, {device("s/none", std::nullopt)});
  EXPECT_EQ(test::error_text([&] { test::run_sync(without.core->ping("s/none")); }), "Tailscale: CLI nicht gefunden");
  // Profile listing, switching and up/down take no device, but each one still needs the program.
  for (auto task : {std::function<void()>([&] { test::run_sync(without.core->local_profiles()); }),
                    std::function<void()>([&] { test::run_sync(without.core->switch_profile("a")); }),
                    std::function<void()>([&] { test::run_sync(without.core->set_tailscale_running(true)); })}) {
    EXPECT_EQ(test::error_text(task), "Tailscale: CLI nicht gefunden");
  }
}

TEST(LocalClient, SendFileHandsOverPathAndTarget) {
  EngineHarness h;
  // The device has no IP address, only a DNS name. The copy target is that name followed by a
  // colon.
  store_devices(h, {device("s/1", std::nullopt, std::nullopt, "box.tail.example")});
  test::run_sync(h.core->send_file("s/1", "/home/u/Bericht 1.pdf"));
  EXPECT_EQ(h.tailscale.calls().back(), "file cp /home/u/Bericht 1.pdf box.tail.example:");

  // The error stream's text is trimmed of its surrounding spaces and newline, then prefixed with
  // "Tailscale: ".
  h.tailscale.answer("file", "", 1, "  no such peer \n");
  EXPECT_EQ(test::error_text([&] { test::run_sync(h.core->send_file("s/1", "/tmp/a")); }), "Tailscale: no such peer");
}

TEST(LocalClient, ProfilesSwitchAndUpDown) {
  EngineHarness h;
  // Output that holds only the header row gives an empty list, not an error.
  h.tailscale.answer("switch-list", "ID    Tailnet   Account\n");
  EXPECT_TRUE(test::run_sync(h.core->local_profiles()).empty());
  // Rows are split into ID, Tailnet and Account columns. A trailing '*' on the account marks the
  // active profile, here a1c4.
  h.tailscale.answer("switch-list", "ID    Tailnet   Account\na1c4  home.net  ann@x*\n7f02  lab.net   ann@y\n");
  const auto profiles = test::run_sync(h.core->local_profiles());
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].id, "a1c4");
  EXPECT_TRUE(profiles[0].active);

  test::run_sync(h.core->switch_profile("7f02"));
  EXPECT_EQ(h.tailscale.calls().back(), "switch 7f02");
  // false runs "down". A failing "up" is reported with the program's error text.
  test::run_sync(h.core->set_tailscale_running(false));
  EXPECT_EQ(h.tailscale.calls().back(), "down");
  h.tailscale.answer("up", "", 1, "permission denied");
  EXPECT_EQ(test::error_text([&] { test::run_sync(h.core->set_tailscale_running(true)); }), "Tailscale: permission denied");
}

} // namespace
} // namespace tdw
