/*
 * Tests to_json and from_json, the text form of AppConfig. They cover the exact bytes of a default
 * file, a round trip of a configuration that sets every field, details of the writer's layout, and
 * defaults for missing keys. They also cover the other forms the reader accepts and a table of
 * malformed inputs with their expected messages and positions. read_ok and read_error turn a
 * json::Result into a value or into an error text that ends in " at line L column C". A last test
 * damages a full file at random and requires each outcome to be either a failure placed inside the
 * text or a configuration that round-trips.
 */
#include "config/config_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace tdw::config {
namespace {

// The configuration that a new installation writes, byte for byte.
constexpr std::string_view kDefaultFile =
    "{\n"
    "  \"version\": 1,\n"
    "  \"onboarded\": false,\n"
    "  \"servers\": [],\n"
    "  \"settings\": {\n"
    "    \"terminal\": \"Terminal\",\n"
    "    \"terminal_custom_command\": \"\",\n"
    "    \"vnc_handler\": \"Builtin\",\n"
    "    \"vnc_app_path\": \"\",\n"
    "    \"ssh_default_user\": \"\",\n"
    "    \"ssh_extra_args\": \"\",\n"
    "    \"ssh_accept_new_host_keys\": true,\n"
    "    \"default_action\": \"ssh\",\n"
    "    \"tailscale_path\": \"\",\n"
    "    \"refresh_interval_secs\": 10,\n"
    "    \"probe_ports\": [\n"
    "      22,\n"
    "      80,\n"
    "      443,\n"
    "      3389,\n"
    "      5900,\n"
    "      5901,\n"
    "      8080,\n"
    "      8443,\n"
    "      9090\n"
    "    ],\n"
    "    \"vnc_command_as_ctrl\": true,\n"
    "    \"vnc_quality\": 7,\n"
    "    \"vnc_scale_to_fit\": true\n"
    "  },\n"
    "  \"devices\": {},\n"
    "  \"credentials\": {}\n"
    "}";

// On failure this records a test failure and still returns a default AppConfig, so the calling
// test goes on comparing instead of stopping.
AppConfig read_ok(std::string_view text) {
  json::Result<AppConfig> r = from_json(text);
  if (!r) ADD_FAILURE() << "unexpected failure: " << r.error().text();
  return r ? std::move(r).value() : AppConfig{};
}

std::string read_error(std::string_view text) {
  json::Result<AppConfig> r = from_json(text);
  // A successful read returns "<no error>", so an input that unexpectedly parses shows up as a
  // mismatch with the expected text.
  return r ? std::string("<no error>") : r.error().text();
}

TEST(ConfigFormat, DefaultConfigurationBytes) {
  const std::string text = to_json(AppConfig{});
  EXPECT_EQ(text, kDefaultFile);
  // The 627 bytes and 32 line breaks fix the layout: two-space indents, one port per line, and no
  // line break after the final brace.
  EXPECT_EQ(text.size(), 627u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
}

// Sets every field away from its default and to edge values: the largest u32 interval, and ports 0
// and 65535 with a repeated 22 kept as is. It also sets vnc_quality at the u8 limit of 255, quotes
// and non-ASCII text in names, a present but empty alias, and one credential for each of the four
// scope kinds.
AppConfig full_config() {
  AppConfig c;
  c.version = 1;
  c.onboarded = true;
  c.servers = {
      {"a1b2c3d4", "Büro", "https://hs.example.com", "https://hs.example.com/admin", true},
      {"0000ffff", "Labor \"2\"", "http://10.0.0.1:8080", std::nullopt, false},
  };
  Settings& s = c.settings;
  s.terminal = TerminalApp::Custom;
  s.terminal_custom_command = "kitty -e {cmd}";
  s.vnc_handler = VncHandler::App;
  s.vnc_app_path = "/usr/bin/vncviewer";
  s.ssh_default_user = "root";
  s.ssh_extra_args = "-o 'ServerAliveInterval 30'";
  s.ssh_accept_new_host_keys = false;
  s.default_action = ConnectKind::Sftp;
  s.tailscale_path = "/opt/tailscale/bin/tailscale";
  s.refresh_interval_secs = 4294967295u;
  s.probe_ports = {0, 65535, 22, 22};
  s.vnc_command_as_ctrl = false;
  s.vnc_quality = 255;
  s.vnc_scale_to_fit = false;
  DeviceMeta full;
  full.alias = "";
  // The notes hold each character the writer must escape, plus a control byte that has no short
  // escape; WriterLayoutDetails checks how each is written.
  full.notes = "line 1\nline 2\t\"quoted\" \\ ä \x01";
  full.group = "Server";
  full.favorite = true;
  full.notify = true;
  full.ssh_user = "admin";
  full.ssh_port = 2222;
  full.vnc_port = 0;
  full.rdp_port = 65535;
  full.web_links = {{"Admin", "https://{host}:8443/"}, {"IP", "http://{ip}/{name}"}};
  full.default_action = ConnectKind::Web;
  c.devices["s1/10"] = full;
  DeviceMeta fav;
  fav.favorite = true;
  c.devices["s1/9"] = fav;
  c.credentials["dev|s1/10|ssh"] = {scope::Device{"s1/10"}, ConnectKind::Ssh, "root"};
  c.credentials["tag|s1|tag:web|vnc"] = {scope::Tag{"s1", "tag:web"}, ConnectKind::Vnc, "viewer"};
  c.credentials["user|s1|anna|rdp"] = {scope::User{"s1", "anna"}, ConnectKind::Rdp, "anna"};
  c.credentials["api|s1"] = {scope::Server{"s1"}, ConnectKind::Web, "api-key"};
  return c;
}

TEST(ConfigFormat, FullConfigurationRoundTrips) {
  const AppConfig c = full_config();
  const std::string text = to_json(c);
  // Equality after reading shows that no field is lost or changed in the text.
  EXPECT_EQ(read_ok(text), c);
  // Writing what was read gives the same bytes again.
  EXPECT_EQ(to_json(read_ok(text)), text);
}

TEST(ConfigFormat, WriterLayoutDetails) {
  const std::string text = to_json(full_config());
  // Map members in byte order: "s1/10" sorts before "s1/9"; slash unescaped.
  EXPECT_LT(text.find("\"s1/10\": {"), text.find("\"s1/9\": {"));
  EXPECT_NE(text.find("\"notes\": \"line 1\\nline 2\\t\\\"quoted\\\" \\\\ \xc3\xa4 \\u0001\""), std::string::npos);
  // A device with only favorite set still writes every field in order, with an absent alias as
  // null and empty notes as "".
  EXPECT_NE(text.find("    \"s1/9\": {\n      \"alias\": null,\n      \"notes\": \"\",\n"), std::string::npos);
  // The last field carries no comma, and an absent default_action is written as null.
  EXPECT_NE(text.find("      \"web_links\": [],\n      \"default_action\": null\n    }\n"), std::string::npos);
  // A scope is written as an object whose one key is the variant name, holding the variant's
  // fields; the kind follows in lowercase.
  EXPECT_NE(text.find("\"scope\": {\n        \"Tag\": {\n          \"server_id\": \"s1\",\n          \"tag\": \"tag:web\"\n"
                      "        }\n      },\n      \"kind\": \"vnc\",\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"has_api_key\": true"), std::string::npos);  // the format writes what it is given
  EXPECT_EQ(text.back(), '}');
}

TEST(ConfigFormat, MissingKeysTakeTheirDefaults) {
  AppConfig expected;
  expected.version = 0;
  // The reader leaves an absent version at 0, unlike AppConfig{}, whose version is 1.
  EXPECT_EQ(read_ok("{}"), expected);
  // Spaces, tabs and CR LF before and after the object are accepted.
  EXPECT_EQ(read_ok(" \r\n\t{}\n\n "), expected);

  AppConfig c = read_ok(R"({"settings": {"refresh_interval_secs": 30}})");
  // Only the given key changes; every other setting takes its value from Settings::defaults().
  Settings s = Settings::defaults();
  s.refresh_interval_secs = 30;
  EXPECT_EQ(c.settings, s);

  // An explicit empty list stays empty instead of falling back to the default ports.
  EXPECT_TRUE(read_ok(R"({"settings": {"probe_ports": []}})").settings.probe_ports.empty());

  c = read_ok(R"({"servers": [{"id": "a", "name": "b", "url": "c"}], "devices": {"d": {"alias": null}}})");
  ASSERT_EQ(c.servers.size(), 1u);
  EXPECT_FALSE(c.servers[0].has_api_key);
  EXPECT_FALSE(c.servers[0].headplane_url);
  // An alias of null gives a DeviceMeta equal to the default one, and the entry is still kept
  // under its key.
  EXPECT_TRUE(c.devices.at("d").is_default());
}

TEST(ConfigFormat, ReaderAcceptsTheOtherForms) {
  // Unknown keys at every level are skipped with whatever they hold.
  AppConfig c = read_ok(R"({"theme": {"dark": [1, {"x": null}, "\u00e4"]}, "version": 3,
      "settings": {"extra": [[]], "terminal": "Warp"},
      "devices": {"k": {"unknown": {}, "favorite": true}},
      "credentials": {"api|s": {"scope": {"Server": {"server_id": "s", "more": 1}}, "kind": "web",
                      "username": "api-key", "note": "x"}}})");
  // The reader takes version 3 as written; nothing in the format sets it to 1.
  EXPECT_EQ(c.version, 3u);
  EXPECT_EQ(c.settings.terminal, TerminalApp::Warp);
  EXPECT_TRUE(c.devices.at("k").favorite);
  // The extra "more" inside the variant's fields is skipped like the other unknown keys.
  EXPECT_EQ(c.credentials.at("api|s").scope, CredentialScope(scope::Server{"s"}));

  // Records as arrays of their values; a short array leaves later fields at their defaults.
  c = read_ok(R"({"servers": [["a", "b", "c"], ["d", "e", "f", "g", true]],
      "settings": ["ITerm", "cmd"], "devices": {"k": ["x", "n", null, true]},
      "credentials": {"c": [{"Device": ["k"]}, "rdp", "u"]}})");
  ASSERT_EQ(c.servers.size(), 2u);
  // A three-element array fills id, name and url, leaving headplane_url empty and has_api_key
  // false; the five-element array sets all five.
  EXPECT_EQ(c.servers[0], (ServerProfile{"a", "b", "c", std::nullopt, false}));
  EXPECT_EQ(c.servers[1], (ServerProfile{"d", "e", "f", "g", true}));
  EXPECT_EQ(c.settings.terminal, TerminalApp::ITerm);
  EXPECT_EQ(c.settings.terminal_custom_command, "cmd");
  // A two-element settings array sets the terminal and its command and leaves probe_ports and the
  // rest at their defaults.
  EXPECT_EQ(c.settings.probe_ports, Settings::defaults().probe_ports);
  // The first element of the device array is the alias, and its fourth sets favorite.
  EXPECT_EQ(c.devices.at("k").alias, "x");
  EXPECT_TRUE(c.devices.at("k").favorite);
  // A credential array holds scope, kind and username in that order, and the Device variant is
  // itself an array of its one field.
  EXPECT_EQ(c.credentials.at("c"), (CredentialIndexEntry{scope::Device{"k"}, ConnectKind::Rdp, "u"}));

  // An enumeration as a one-member object with null.
  c = read_ok(R"({"settings": {"default_action": {"vnc": null}}})");
  EXPECT_EQ(c.settings.default_action, ConnectKind::Vnc);

  // In the maps a repeated member replaces the earlier one.
  c = read_ok(R"({"devices": {"a": {"notes": "1"}, "a": {"notes": "2"}}})");
  EXPECT_EQ(c.devices.at("a").notes, "2");

  // Skipped values may nest to any depth.
  std::string deep = "{\"skip\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"onboarded\": true}";
  // Skipping 100000 nested levels under an unknown key must still finish and reach the key that
  // follows.
  EXPECT_TRUE(read_ok(deep).onboarded);
}

// Lines count from 1. The column is the number of bytes read on that line when the reader stopped,
// so an empty input reports column 0 and "{} x" reports column 4 at the x.
struct Malformed {
  const char* text;
  const char* message;
  std::size_t line;
  std::size_t column;
};

// Each input with the reader's message and the line and column where it stops.
const Malformed kMalformed[] = {
    {"", "EOF while parsing a value", 1, 0},
    {"\xef""\xbb""\xbf""{}", "expected value", 1, 1},
    {"{\"settings\": {\"refresh_interval_secs\": -1}}", "invalid value: integer `-1`, expected u32", 1, 41},
    {"{\"settings\": {\"refresh_interval_secs\": 1.5}}", "invalid type: floating point `1.5`, expected u32", 1, 42},
    {"{\"settings\": {\"vnc_quality\": 256}}", "invalid value: integer `256`, expected u8", 1, 32},
    {"{\"settings\": {\"terminal\": \"iterm\"}}", "unknown variant `iterm`, expected one of `Terminal`, `ITerm`, `Ghostty`, `Warp`, `Custom`", 1, 33},
    {"{\"devices\": {\"a/1\": {\"notes\": null}}}", "invalid type: null, expected a string", 1, 34},
    {"{\"servers\": [{\"id\": \"a\", \"name\": \"b\"}]}", "missing field `url`", 1, 37},
    {"{\"servers\": [{\"url\": \"u\"}]}", "missing field `id`", 1, 25},
    {"{\"devices\": {\"a/1\": {\"notes\": \"x\", \"notes\": \"y\"}}}", "duplicate field `notes`", 1, 42},
    {"{\"credentials\": {\"k\": {\"scope\": \"Device\", \"kind\": \"ssh\", \"username\": \"u\"}}}", "invalid type: unit variant, expected struct variant", 1, 40},
    {"{\"credentials\": {\"k\": {\"kind\": \"ssh\", \"username\": \"u\", \"scope\": \"Device\"}}}", "invalid type: unit variant, expected struct variant", 1, 73},
    {"{\"credentials\": {\"k\": {\"scope\": {\"Dev\": {\"device_key\": \"x\"}}, \"kind\": \"ssh\", \"username\": \"u\"}}}", "unknown variant `Dev`, expected one of `Device`, `Tag`, `User`, `Server`", 1, 38},
    {"{\"credentials\": {\"k\": {\"scope\": {\"Device\": {\"device_key\": \"x\"}}, \"kind\": \"SSH\", \"username\": \"u\"}}}", "unknown variant `SSH`, expected one of `ssh`, `vnc`, `rdp`, `web`, `sftp`", 1, 78},
    {"{\"credentials\": {\"k\": {\"scope\": {\"Tag\": {\"server_id\": \"s\"}}, \"kind\": \"ssh\", \"username\": \"u\"}}}", "missing field `tag`", 1, 58},
    {"{\"credentials\": {\"k\": {\"kind\": \"ssh\", \"username\": \"u\"}}}", "missing field `scope`", 1, 54},
    {"{\"credentials\": {\"k\": {\"scope\": {\"Server\": {\"server_id\": \"s\"}, \"Tag\": {}}, \"kind\": \"ssh\", \"username\": \"u\"}}}", "expected value", 1, 61},
    {"{\"settings\": {\"default_action\": null}}", "expected value", 1, 33},
    {"{\"settings\": {\"default_action\": 5}}", "expected value", 1, 33},
    {"{\"settings\": {\"default_action\": {\"vnc\": null, \"ssh\": null}}}", "expected value", 1, 44},
    {"{\"settings\": {\"default_action\": {}}}", "expected value", 1, 34},
    {"{\"settings\": {\"terminal\": {\"ITerm\": 1}}}", "invalid type: integer `1`, expected unit", 1, 37},
    {"{} x", "trailing characters", 1, 4},
    {"{},", "trailing characters", 1, 3},
    {"{\"servers\": [[\"a\", \"b\"]]}", "invalid length 2, expected struct ServerProfile with 5 elements", 1, 23},
    {"{\"servers\": [[\"a\", \"b\", \"c\", null, false, 1]]}", "trailing characters", 1, 43},
    {"{\"servers\": [[\"a\", \"b\", \"c\", null, false,]]}", "trailing comma", 1, 42},
    {"{\"credentials\": {\"k\": {\"scope\": {\"Device\": []}, \"kind\": \"ssh\", \"username\": \"u\"}}}", "invalid length 0, expected struct variant CredentialScope::Device with 1 element", 1, 45},
    {"{\"version\": 01}", "invalid number", 1, 14},
    {"{\"version\": 1,}", "trailing comma", 1, 15},
    {"{\"version\" 1}", "expected `:`", 1, 12},
    {"{\"version\": tru}", "expected ident", 1, 16},
    {"{\"version\": 1", "EOF while parsing an object", 1, 13},
    {"{\"version\": 1 \"onboarded\": true}", "expected `,` or `}`", 1, 15},
    {"{\"settings\": {\"probe_ports\": [1 2]}}", "expected `,` or `]`", 1, 33},
    {"{\"servers\": [1 2]}", "invalid type: integer `1`, expected struct ServerProfile", 1, 14},
    {"{\"servers\": [", "EOF while parsing a list", 1, 13},
    {"{\"settings\": {\"ssh_extra_args\": \"\\q\"}}", "invalid escape", 1, 35},
    {"{\"settings\": {\"ssh_extra_args\": \"\\u12g4\"}}", "invalid escape", 1, 38},
    {"{\"settings\": {\"ssh_extra_args\": \"\\ud800x\"}}", "unexpected end of hex escape", 1, 40},
    {"{\"settings\": {\"ssh_extra_args\": \"\\udc00\"}}", "lone leading surrogate in hex escape", 1, 39},
    {"{\"settings\": {\"ssh_extra_args\": \"\\ud800\\u0041\"}}", "lone leading surrogate in hex escape", 1, 45},
    {"{\"settings\": {\"ssh_extra_args\": \"x", "EOF while parsing a string", 1, 34},
    {"{\"settings\": {\"ssh_extra_args\": \"x\x01""\"}}", "control character (\\u0000-\\u001F) found while parsing a string", 1, 35},
    {"{1: 2}", "key must be a string", 1, 2},
    {"[", "EOF while parsing a list", 1, 1},
    {"{\"version\": 1e400}", "number out of range", 1, 17},
    {"{\"version\": 18446744073709551616}", "invalid type: floating point `1.8446744073709552e19`, expected u32", 1, 32},
    {"{\"version\": -0}", "invalid type: floating point `-0.0`, expected u32", 1, 14},
    {"{\"version\": 5e0}", "invalid type: floating point `5.0`, expected u32", 1, 15},
    {"{\"version\": 4294967296}", "invalid value: integer `4294967296`, expected u32", 1, 22},
    {"{\"version\": \"a\\\"b\\\\c\"}", "invalid type: string \"a\\\"b\\\\c\", expected u32", 1, 21},
    {"{\"servers\": {}}", "invalid type: map, expected a sequence", 1, 12},
    {"{\"devices\": []}", "invalid type: sequence, expected a map", 1, 12},
    {"{\"servers\": null}", "invalid type: null, expected a sequence", 1, 16},
    {"{\"servers\": [1]}", "invalid type: integer `1`, expected struct ServerProfile", 1, 14},
    {"{\"settings\": {\"probe_ports\": [22, \"x\"]}}", "invalid type: string \"x\", expected u16", 1, 37},
    {"{\"onboarded\": \"yes\"}", "invalid type: string \"yes\", expected a boolean", 1, 19},
    {"{\"settings\": {\"vnc_quality\": 7, \"vnc_quality\": 8}}", "duplicate field `vnc_quality`", 1, 45},
    {"{\"devices\": {\"a\": {\"web_links\": [{\"title\": \"t\"}]}}}", "missing field `url`", 1, 47},
    {"{\"settings\": {\"ssh_default_user\": \"\xff""\"}}", "invalid unicode code point", 1, 37},
    {"{\"version\": -1, x", "invalid value: integer `-1`, expected u32", 1, 14},
    {"{\"version\": 1 x, \"onboarded\": 5}", "expected `,` or `}`", 1, 15},
    {"{\"version\": [1, 2, x", "invalid type: sequence, expected u32", 1, 12},
    {"{\"theme\": {\"a\": [1, 2}, \"version\": -1}", "expected `,` or `]`", 1, 22},
};

TEST(ConfigFormat, MalformedInputsFailWithTextAndPosition) {
  for (const Malformed& m : kMalformed) {
    const std::string expected =
        std::string(m.message) + " at line " + std::to_string(m.line) + " column " + std::to_string(m.column);
    // Printing the input with a failure shows which row did not match.
    EXPECT_EQ(read_error(m.text), expected) << "input: " << m.text;
  }
}

// Line numbers advance at each \n, and the column restarts from zero after it, as the raw-break
// case shows.
TEST(ConfigFormat, PositionsCountLinesAndBytes) {
  // The third line holds, after four spaces, "terminal" with an unknown text.
  EXPECT_EQ(read_error("{\n  \"settings\": {\n    \"terminal\": \"iTerm\"\n  }\n}"),
            "unknown variant `iTerm`, expected one of `Terminal`, `ITerm`, `Ghostty`, `Warp`, `Custom` at line 3 "
            "column 23");
  // Columns count bytes: "ä" takes two.
  EXPECT_EQ(read_error("{\"theme\": \"\xc3\xa4\", \"version\": true}"),
            "invalid type: boolean `true`, expected u32 at line 1 column 31");
  // A missing field is reported at the closing brace on its own line.
  EXPECT_EQ(read_error("{\n  \"servers\": [\n    {\n      \"id\": \"a\"\n    }\n  ]\n}"),
            "missing field `name` at line 5 column 5");
  // A raw line break inside a string: the reader has consumed it and stands
  // before the first byte of the next line.
  EXPECT_EQ(read_error("{\"settings\": {\"ssh_extra_args\": \"a\nb\"}}"),
            "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0");
  // White space after a duplicate key is consumed before the place is taken.
  EXPECT_EQ(read_error("{\"onboarded\": true,\n \"onboarded\"\n : false}"),
            "duplicate field `onboarded` at line 3 column 1");
}

TEST(ConfigFormat, DamagedFilesFailCleanlyOrRoundTrip) {
  // Random small damage to a real file: every result is either a failure with
  // a place inside the text, or a configuration that writes and reads back
  // unchanged.
  const std::string original = to_json(full_config());
  // A pool of JSON punctuation, white space, digits, letters of the literals and exponents, and a
  // few bytes above 0x7F; sizeof minus one leaves out the closing NUL.
  const char bytes[] = "{}[]\",:\\ \n0123456789-.eEtrufalsn\x80\xc3\xa4u";
  // A fixed seed makes every run try the same 3000 damaged texts, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    std::string text = original;
    for (int m = 0; m < 3; ++m) {
      // Each round starts from the full original and removes at most twelve bytes, so text is
      // never empty here and the modulo is defined.
      const std::size_t at = rng() % text.size();
      if (rng() % 2 == 0) {
        text[at] = bytes[rng() % (sizeof bytes - 1)];
      } else {
        // erase removes one to four bytes, or fewer when at lies near the end.
        text.erase(at, 1 + rng() % 4);
      }
    }
    json::Result<AppConfig> r = from_json(text);
    if (!r) {
      // position_after gives the line and column just past the last byte; the error's place must
      // not lie beyond it.
      const json::Position end = json::position_after(text, text.size());
      EXPECT_GE(r.error().line(), 1u) << r.error().text();
      EXPECT_TRUE(r.error().line() < end.line || (r.error().line() == end.line && r.error().column() <= end.column))
          << r.error().text();
      continue;
    }
    // A damaged text that still parses need not match the original, but it must write and read
    // back to the same configuration.
    json::Result<AppConfig> again = from_json(to_json(*r));
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, *r);
  }
}

} // namespace
} // namespace tdw::config
