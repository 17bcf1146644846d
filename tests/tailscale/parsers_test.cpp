/*
 * Tests the tailscale output parsers on fixed text, with no child process. The JSON readers for
 * status and prefs are strict: they reject duplicates, nulls and wrong types with messages that
 * give line and column. They also skip unknown fields and apply a cap on map sizes. Ping output is
 * read line by line, and the profile listing is read as a column table with a fallback for broken
 * layouts. Fixture files come from read_test_file, and inline strings cover the edge cases.
 */
#include "support/http_test_server.h"
#include "tailscale/ping.h"
#include "tailscale/prefs.h"
#include "tailscale/profiles.h"
#include "tailscale/status.h"

#include <gtest/gtest.h>

namespace tdw::tailscale {
namespace {

TEST(TailscaleStatus, ReadsRunningClient) {
  auto r = read_status(test::read_test_file("tailscale/status_running.json"));
  ASSERT_TRUE(r.ok()) << r.error().text();
  const Status& s = r.value();
  EXPECT_EQ(s.backend_state, "Running");
  EXPECT_EQ(s.magic_dns_suffix, "tail.example.org");
  ASSERT_TRUE(s.current_tailnet.has_value());
  EXPECT_EQ(s.current_tailnet->name, "ops");
  ASSERT_TRUE(s.self.has_value());
  EXPECT_EQ(s.self->short_name(), "workstation");
  EXPECT_EQ(s.self->key_expiry, "2025-07-01T00:00:00Z");
  ASSERT_EQ(s.peer.size(), 2u);
  const PeerStatus& atlas = s.peer.at("nodekey:7c1e2d3f4a5b6c7d8e9f0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d");
  EXPECT_EQ(atlas.cur_addr, "192.168.1.20:41641");
  EXPECT_EQ(atlas.rx_bytes, 1826344u);
  EXPECT_EQ(atlas.primary_routes, std::vector<std::string>{"10.0.0.0/24"});
  EXPECT_EQ(atlas.tags, std::vector<std::string>{"tag:server"});
  // A peer without a key expiry has nullopt here, while self keeps its date.
  EXPECT_FALSE(atlas.key_expiry.has_value());
  EXPECT_TRUE(atlas.exit_node_option);
  EXPECT_EQ(s.user.at("2").display_name, "Anna Berg");
}

TEST(TailscaleStatus, ReadsLoggedOutClient) {
  // A client that needs a login prints null for its peers, users and health.
  auto r = read_status(test::read_test_file("tailscale/status_logged_out.json"));
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r.value().backend_state, "NeedsLogin");
  EXPECT_TRUE(r.value().peer.empty());
  EXPECT_TRUE(r.value().user.empty());
  EXPECT_TRUE(r.value().health.empty());
  EXPECT_FALSE(r.value().current_tailnet.has_value());
  // self is present but its address list is absent, not empty.
  EXPECT_FALSE(r.value().self->tailscale_ips.has_value());
}

TEST(TailscaleStatus, DefaultsAndStrictness) {
  // An empty object gives defaults, so no self and an empty backend state.
  auto empty = read_status("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value().self.has_value());
  EXPECT_TRUE(empty.value().backend_state.empty());

  // Unknown fields are skipped whatever their nesting, and a null Self reads as no self.
  auto host_only = read_status(R"({"Peer":{"k":{"HostName":"h","Extra":{"a":[1,{}]}}},"Self":null,"X":[null]})");
  ASSERT_TRUE(host_only.ok()) << host_only.error().text();
  const PeerStatus& p = host_only.value().peer.at("k");
  EXPECT_EQ(p.host_name, "h");
  EXPECT_EQ(p.node_id, 0u);
  EXPECT_FALSE(p.online);
  EXPECT_FALSE(p.tailscale_ips.has_value());

  // Each message names the fault and points to the offending token. For example, the second
  // "Version" key ends at column 24: 15 characters come before it and it is 9 long.
  const std::pair<const char*, const char*> failing[] = {
      {R"({"Version":"a","Version":"b"})", "duplicate field `Version` at line 1 column 24"},
      {R"({"Peer":{"k":{"HostName":null}}})", "invalid type: null, expected a string at line 1 column 29"},
      {R"({"Peer":{"k":{"Online":null}}})", "invalid type: null, expected a boolean at line 1 column 27"},
      {R"({"Peer":{"k":null}})", "invalid type: null, expected struct PeerStatus at line 1 column 17"},
      {R"({"Peer":{"k":{"UserID":-1}}})", "invalid value: integer `-1`, expected u64 at line 1 column 25"},
      {R"({"Peer":{"k":{"RxBytes":1.5}}})", "invalid type: floating point `1.5`, expected u64 at line 1 column 27"},
      {R"({"BackendState":null})", "invalid type: null, expected a string at line 1 column 20"},
      {R"({} x)", "trailing characters at line 1 column 4"},
  };
  for (const auto& [text, error] : failing) {
    auto r = read_status(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().text(), error) << text;
  }
}

// A peer or user map beyond the cap fails before one record is read.
TEST(TailscaleStatus, MapsBeyondTheRecordCapFail) {
  for (const std::string key : {"Peer", "User"}) {
    std::string text = "{\"" + key + "\":{\"0\":{}";
    // Keys 0 through kMaxRecords make one member more than the cap allows.
    for (std::size_t i = 1; i <= json::kMaxRecords; ++i) text += ",\"" + std::to_string(i) + "\":{}";
    const auto status = read_status(text + "}}");
    ASSERT_FALSE(status.ok()) << key;
    // For "Peer" the column is 8, the colon after the key, before any member of the map is parsed.
    EXPECT_EQ(status.error().text(), "invalid length 100001, expected at most 100000 members at line 1 column " +
                                         std::to_string(key.size() + 4))
        << key;
  }
}

TEST(TailscaleStatus, Names) {
  PeerStatus p;
  p.host_name = "my.host";
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"a.b.c.", {"a.b.c", "a"}}, {"a.b.c..", {"a.b.c", "a"}}, {"...", {"", "my.host"}},
      {"", {"", "my.host"}},      {".a.b", {".a.b", "my.host"}}, {"single", {"single", "single"}},
  };
  // fqdn drops trailing dots. short_name is the first label, but it falls back to host_name when
  // the name is empty, all dots, or starts with a dot.
  for (const auto& [dns, expected] : cases) {
    p.dns_name = dns;
    EXPECT_EQ(p.fqdn(), expected.first) << dns;
    EXPECT_EQ(p.short_name(), expected.second) << dns;
  }
}

TEST(TailscalePrefs, Reading) {
  auto real = read_prefs(test::read_test_file("tailscale/prefs.json"));
  ASSERT_TRUE(real.ok()) << real.error().text();
  EXPECT_EQ(real.value(), (Prefs{"https://hs.example.org", true}));
  EXPECT_EQ(read_prefs("{}").value(), Prefs{});
  // An array is read by position as ControlURL then WantRunning; error() here carries the message
  // without a position.
  EXPECT_EQ(read_prefs(R"(["https://x", true])").value(), (Prefs{"https://x", true}));
  EXPECT_EQ(read_prefs(R"({"ControlURL":null})").error().message(), "invalid type: null, expected a string");
  EXPECT_EQ(read_prefs(R"({} {})").error().message(), "trailing characters");
  EXPECT_EQ(read_prefs(R"({"WantRunning":true,"WantRunning":false})").error().message(), "duplicate field `WantRunning`");
  EXPECT_EQ(read_prefs("7").error().message(), "invalid type: integer `7`, expected struct Prefs");
}

TEST(TailscalePing, Lines) {
  struct Case {
    const char* text;
    bool ok;
    const char* path;
    std::optional<std::string> endpoint;
    std::optional<double> latency;
  };
  // The last pong line decides, leading spaces are allowed, and a capital "Pong" does not count.
  // The via value sets the path: DERP(...) is derp, a peer-relay name is peer-relay, anything else
  // is direct, and no via is direct with an empty endpoint. Latency is read up to "ms" or "s" and
  // is empty when it cannot be read.
  const Case cases[] = {
      {"pong from host-a (100.64.0.2) via 192.168.1.20:41641 in 11ms", true, "direct", "192.168.1.20:41641", 11},
      {"pong from host-a via DERP(fra) in 28ms", true, "derp", "DERP(fra)", 28},
      {"pong from host-a via peer-relay-7 in 14.5ms", true, "peer-relay", "peer-relay-7", 14.5},
      {"pong from host-a in 9ms", true, "direct", "", std::nullopt},
      {"pong from x via DERP(fra) in ?", true, "derp", "DERP(fra)", std::nullopt},
      {"pong from x via DERP(fra) in 5msms", true, "derp", "DERP(fra)", 5},
      {"pong from x via DERP(fra) in 12 ms extra", true, "derp", "DERP(fra)", std::nullopt},
      // The program prints a second and more in seconds.
      {"pong from x via DERP(fra) in 1.204s", true, "derp", "DERP(fra)", 1204},
      {"pong from x via 10.0.0.2:41641 in 0s", true, "direct", "10.0.0.2:41641", 0},
      {"pong from x via 10.0.0.2:41641 in 2s", true, "direct", "10.0.0.2:41641", 2000},
      {"pong from x via DERP(fra) in 28ms\npong from x via 10.0.0.2:41641 in 3ms\r\n", true, "direct", "10.0.0.2:41641", 3},
      {"  pong from x via DERP(fra) in 28ms\r\nno reply\n", true, "derp", "DERP(fra)", 28},
      {"Pong from x via DERP(fra) in 28ms", false, "", std::nullopt, std::nullopt},
      {"timeout waiting for ping reply\nno reply", false, "", std::nullopt, std::nullopt},
      {"", false, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const PingResult r = parse_ping(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    EXPECT_EQ(r.path, c.path) << c.text;
    EXPECT_EQ(r.endpoint, c.endpoint) << c.text;
    EXPECT_EQ(r.latency_ms, c.latency) << c.text;
  }
  // raw is the whole text with surrounding whitespace trimmed, not only the chosen line.
  EXPECT_EQ(parse_ping("  pong from x via DERP(fra) in 28ms\r\nno reply\n").raw, "pong from x via DERP(fra) in 28ms\r\nno reply");
}

TEST(TailscaleProfiles, Table) {
  // Empty input and a heading with no rows both give no profiles.
  EXPECT_TRUE(parse_profiles("").empty());
  EXPECT_TRUE(parse_profiles("ID    Tailnet    Account\n").empty());

  const auto real = parse_profiles(test::read_test_file("tailscale/switch_list.txt"));
  ASSERT_EQ(real.size(), 2u);
  EXPECT_EQ(real[0], (LocalProfile{"a1c4", "hs.example.org", "ops", true}));
  EXPECT_EQ(real[1], (LocalProfile{"7f02", "labor.example.net", "technik@labor", false}));

  // A heading that names no columns: the line's words.
  const auto odd = parse_profiles("heading\n9f3b   office   Ops   Team*\n9f3b office admin *\nonly two\na b c**\r\n");
  ASSERT_EQ(odd.size(), 3u);
  EXPECT_EQ(odd[0], (LocalProfile{"9f3b", "office", "Ops Team", true}));
  EXPECT_EQ(odd[1], (LocalProfile{"9f3b", "office", "admin ", true}));
  EXPECT_EQ(odd[2], (LocalProfile{"a", "b", "c", true}));
}

TEST(TailscaleProfiles, CellsAreCutWhereTheHeadingsColumnsBegin) {
  // The client pads every cell but the last to its column's width in
  // characters, two spaces past the widest cell.
  struct Case {
    const char* what;
    std::string table;
    std::vector<LocalProfile> profiles;
  };
  // The last case reads a misaligned row by its words and skips a row whose account cell is empty.
  const Case cases[] = {
      {"tailnet and account with spaces, wide and non-ASCII names, the current profile's marker",
       test::read_test_file("tailscale/switch_list_wide.txt"),
       {{"3c41", "Acme Labs", "alice@acme.example", true},
        {"7f02", "labor.example.net", "technik@labor", false},
        {"b9e0", "Café Rösterei · Filiale Nord", "Kasse Team", false},
        {"0d5a", "alice@github", "Alice  Smith", false}}},
      {"one profile, Windows line ends",
       "ID    Tailnet    Account\r\n1a2b  Acme Labs  alice@acme.example*\r\n",
       {{"1a2b", "Acme Labs", "alice@acme.example", true}}},
      {"narrow names: the heading is wider than every cell",
       "ID    Tailnet  Account\nab    x        y\n",
       {{"ab", "x", "y", false}}},
      {"a line that breaks the layout is read by its words; blank lines and empty cells are skipped",
       "ID  Tailnet  Account\n\n12345 acme ops*\nab  acme\n",
       {{"12345", "acme", "ops", true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_profiles(c.table), c.profiles) << c.what;
}

} // namespace
} // namespace tdw::tailscale
