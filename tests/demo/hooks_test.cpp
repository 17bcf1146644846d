/*
 * Tests demo mode: how its two environment switches are parsed, and the fixed answers the demo
 * hooks give for config, profiles, ping, connect and port probing. The switch tests create a
 * ScopedEnv per case and call the parser inside that scope, so each case sees only its own value.
 * The hook tests take devices from the demo snapshot by given name through demo_device and compare
 * each hook's answer with a fully spelled-out expected value.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "demo/data.h"
#include "demo/hooks.h"
#include "demo/switch.h"
#include "support/scoped_env.h"

namespace tdw::demo {
namespace {

using test::ScopedEnv;

// Searches the demo snapshot of the configured servers for the device with this given name. On no
// match it records a non-fatal failure and returns a default Device, so the test goes on and fails
// on its later checks instead of stopping.
Device demo_device(std::string_view host) {
  for (const Device& d : snapshot(config().servers, {}).devices)
    if (d.given_name == host) return d;
  ADD_FAILURE() << "no demo device " << host;
  return {};
}

// Only "1" and "true" in any letter case switch demo mode on. Unset, empty, other words, other
// digits, any leading or trailing space and any extra character leave it off.
TEST(DemoSwitch, Enabled) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {
      {"1", true},       {"true", true},   {"True", true},  {"TRUE", true},  {"tRuE", true},
      {std::nullopt, false}, {"", false},  {"0", false},    {"yes", false},  {"on", false},
      {"2", false},      {" true", false}, {"true ", false}, {"1 ", false},  {"truee", false},
      {"\xff", false},
  };
  for (const auto& c : cases) {
    // A new guard per iteration, so the value applies to this one enabled() call and the failure
    // message names the case.
    const ScopedEnv env("TDW_DEMO", c.value);
    EXPECT_EQ(enabled(), c.on) << (c.value ? "\"" + *c.value + "\"" : "unset");
  }
}

// The port is read as a plain decimal with at most one leading plus. Anything outside 0..65535,
// with spaces, a hex prefix, a bare or doubled sign, or empty falls back to 5999, as does unset.
// Example: "65536" is one past the range and gives 5999, while "0" is taken as 0.
TEST(DemoSwitch, VncPort) {
  const struct {
    std::optional<std::string> value;
    Port port;
  } cases[] = {
      {std::nullopt, 5999}, {"+5901", 5901}, {"5901", 5901}, {"65535", 65535}, {"0", 0},
      {"65536", 5999},      {"-5", 5999},    {"5901 ", 5999}, {" 5901", 5999}, {"", 5999},
      {"+", 5999},          {"++5901", 5999}, {"99999999999999999999", 5999}, {"0x10", 5999},
  };
  for (const auto& c : cases) {
    const ScopedEnv env("TDW_DEMO_VNC_PORT", c.value);
    EXPECT_EQ(vnc_port(), c.port) << (c.value ? "\"" + *c.value + "\"" : "unset");
  }
}

TEST(DemoHooks, ConfigDiffersFromDefaultsOnlyInSshUser) {
  const DemoConfig demo = config();
  EXPECT_EQ(demo.version, 1u);
  EXPECT_TRUE(demo.onboarded);
  ASSERT_EQ(demo.servers.size(), 2u);
  EXPECT_EQ(demo.servers[0].id, "kunden");
  EXPECT_EQ(demo.servers[0].name, "Kunden-Netz");
  EXPECT_EQ(demo.servers[0].headplane_url, demo.servers[0].url + "/admin");
  EXPECT_TRUE(demo.servers[0].url.starts_with("https://"));
  EXPECT_EQ(demo.servers[1].id, "labor");
  EXPECT_EQ(demo.servers[1].name, "Labor");
  EXPECT_EQ(demo.servers[1].headplane_url, std::nullopt);
  EXPECT_TRUE(demo.servers[0].has_api_key && demo.servers[1].has_api_key);
  // The laboratory's server lies in the domain of its devices' DNS names.
  const Device lab = demo_device("lab-proxmox");
  // Keeps what follows the first dot, so a name like host.lab.example gives lab.example; with no
  // dot, npos + 1 wraps to 0 and the whole name is kept.
  const std::string lab_domain = lab.dns_name.substr(lab.dns_name.find('.') + 1);
  EXPECT_TRUE(demo.servers[1].url.ends_with("." + lab_domain)) << demo.servers[1].url;

  // Settings are compared as a whole, so any field other than ssh_default_user that differs from
  // the defaults fails this check.
  Settings expected = Settings::defaults();
  expected.ssh_default_user = "admin";
  EXPECT_EQ(demo.settings, expected);
}

TEST(DemoHooks, Profiles) {
  const std::vector<LocalProfile> expected{{"a1c4", "Kunden-Netz", "technik", true},
                                           {"7f02", "Labor", "technik", false}};
  EXPECT_EQ(profiles(), expected);
}

TEST(DemoHooks, PingRelayOrDirect) {
  // kasse-01 answers through a relay: the endpoint is the relay's label and the message repeats
  // name, endpoint and the 28 ms latency.
  const PingResult relay = ping(demo_device("kasse-01"));
  EXPECT_EQ(relay, (PingResult{true, "derp", "DERP(fra)", 28.0,
                               "pong from kasse-01 via DERP(fra) in 28ms"}));

  const Device empfang = demo_device("praxis-empfang");
  ASSERT_TRUE(empfang.online);
  // An online device answers directly, with an address:port endpoint and 11 ms.
  EXPECT_EQ(ping(empfang), (PingResult{true, "direct", "203.0.113.24:41641", 11.0,
                                       "pong from praxis-empfang via 203.0.113.24:41641 in 11ms"}));
  // The given name is used, never the alias.
  EXPECT_NE(empfang.name, empfang.given_name);
}

TEST(DemoHooks, ConnectOutcomes) {
  // Every VNC connect below must see 5901, which shows that the plus-signed value reaches connect.
  const ScopedEnv env("TDW_DEMO_VNC_PORT", "+5901");
  Settings settings = Settings::defaults();
  const Device backup = demo_device("backup-server");
  const Device empfang = demo_device("praxis-empfang");

  EXPECT_EQ(connect(backup, ConnectKind::Vnc, settings),
            ConnectOutcome(outcome::BuiltinVnc{"backup-server", "127.0.0.1", 5901, {}, {}}));
  EXPECT_EQ(connect(empfang, ConnectKind::Web, settings),
            ConnectOutcome(outcome::Launched{
                "Demo: WEB zu Praxis am Park · Empfang würde jetzt starten"}));
  EXPECT_EQ(connect(backup, ConnectKind::Sftp, settings),
            ConnectOutcome(outcome::Launched{"Demo: SFTP zu backup-server würde jetzt starten"}));
  // Either external VNC handler turns the built-in viewer into the same launch message.
  for (const VncHandler handler : {VncHandler::ScreenSharing, VncHandler::App}) {
    settings.vnc_handler = handler;
    EXPECT_EQ(connect(backup, ConnectKind::Vnc, settings),
              ConnectOutcome(outcome::Launched{"Demo: VNC zu backup-server würde jetzt starten"}));
  }
}

TEST(DemoHooks, ProbeReportsStoredPortsOnly) {
  const Device backup = demo_device("backup-server");
  // Probing answers exactly the stored open_ports, and kasse-04 has none stored.
  EXPECT_EQ(probe_device(backup), backup.open_ports);
  EXPECT_TRUE(probe_device(demo_device("kasse-04")).empty());
}

} // namespace
} // namespace tdw::demo
