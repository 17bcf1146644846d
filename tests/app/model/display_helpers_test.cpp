// The display helpers as tables: search rule, labels, service tests, sort
// keys, scope servers, error texts, dates.

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "model/device_display.h"
#include "model/error_message.h"
#include "model/fmt.h"
#include "model/symbols.h"
#include "model/web_url.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// Table tests for display helpers: search matching, OS and owner labels with their symbols,
// service checks, the web URL rule, sort keys for address and last seen, the server of a
// credential scope, error texts, and relative dates and byte sizes. Each table row pairs an input
// with its expected output, and the streamed input names the row that fails. The helpers are
// called as free functions of their arguments, and the tests share no state.
TEST(Matches, SearchRule) {
  bn::Device d = makeDevice("hs/1", "Web-Server");
  d.tags = {"tag:web"};
  d.meta.group = "Production";
  d.meta.notes = "Raum 4.11 – Ärger";
  d.ipv4 = "100.64.0.7";
  struct Case {
    std::string search;
    bool expected;
  };
  // A blank search matches everything. Otherwise every word must occur, case-insensitively
  // (umlauts included) and in any order, in fields such as the tags, group, notes or IPv4; "Prod"
  // matches the group "Production". Leading and trailing Unicode spaces are ignored, while a tab
  // inside "a\tb" does not split it into two words.
  for (const Case& c : std::vector<Case>{
           {"", true},
           {" \t ", true},
           {"  WEB  Prod", true},
           {"prod web", true},
           {"web nowhere", false},
           {"tag:", true},
           {"a\tb", false},
           {"100.64.0", true},
           {"ärger", true},
           {"ÄRGER", true},
           {"\u00a0web\u2003", true},
       }) {
    EXPECT_EQ(matches(d, c.search), c.expected) << '"' << c.search << '"';
  }
  bn::Device untagged = makeDevice("hs/2", "db");
  // "tag:" matches only through a tag's text, so a device without tags does not match it.
  EXPECT_FALSE(matches(untagged, "tag:"));
}

TEST(Labels, OperatingSystemOwnerAndSymbol) {
  bn::Device d = makeDevice("hs/1", "x");
  // Known names are matched in any case ("MacOS" gives "macOS"); an unknown name keeps its own
  // text with the fallback symbol, and an empty one shows "–".
  for (const auto& [os, label, symbol] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"MacOS", "macOS", "laptopcomputer"},
           {"linux", "Linux", "server.rack"},
           {"windows", "Windows", "pc"},
           {"iOS", "iOS", "iphone"},
           {"android", "Android", "candybarphone"},
           {"tvOS", "tvOS", "appletv"},
           {"FreeBSD", "FreeBSD", "server.rack"},
           {"OpenBSD", "OpenBSD", "server.rack"},
           {"plan9", "plan9", "questionmark.square.dashed"},
           {"", "–", "questionmark.square.dashed"},
       }) {
    d.os = os;
    EXPECT_EQ(osLabel(d), label) << os;
    EXPECT_EQ(osSymbol(os), symbol) << os;
  }
  d.tags = {"tag:db", "tag:prod"};
  // Tags are listed without their "tag:" prefix and separated by commas.
  EXPECT_EQ(ownerLabel(d), "db, prod");
  d.tags = {"tag:a-tag:b"};
  EXPECT_EQ(ownerLabel(d), "a-b") << "every occurrence of tag: goes";
  d.tags.clear();
  d.user = "";
  // No tags and an empty user give an empty owner.
  EXPECT_EQ(ownerLabel(d), "");
}

TEST(Services, ExactServiceNamesAndWebLinks) {
  bn::Device d = makeDevice("hs/1", "x", false);
  d.open_ports = {{22, "ssh", true, std::nullopt}};
  EXPECT_FALSE(hasSSH(d)) << "case-sensitive";
  // All three services are recognised by their exact upper-case names; none of them counts as web.
  d.open_ports = {{22, "SSH", true, 1}, {5900, "VNC", true, 1}, {3389, "RDP", true, 1}};
  EXPECT_TRUE(hasSSH(d));
  EXPECT_TRUE(hasVNC(d));
  EXPECT_TRUE(hasRDP(d));
  EXPECT_FALSE(hasWeb(d));
  d.open_ports = {{9090, "Cockpit", true, 1}};
  // A port named Cockpit counts as web.
  EXPECT_TRUE(hasWeb(d));
  d.open_ports.clear();
  d.meta.web_links = {{"Admin", "http://{host}"}};
  EXPECT_TRUE(hasWeb(d)) << "a stored link counts for an offline device too";
}

TEST(WebUrl, OnlyHttpAndHttpsWithAHostAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  // isWebUrl needs an http or https scheme, in any case, and a non-empty host. "{host}" passes as
  // it stands, and user info and bracketed IPv6 are allowed. Empty hosts, a port or user alone,
  // other schemes and a bare name all fail.
  const Case cases[] = {
      {"https://hs.example/admin", true},
      {"HTTP://hs.example:3000", true},
      {"http://{host}:8080", true},
      {"https://user:pw@hs.example", true},
      {"http://[fd7a::1]:80/", true},
      {"https://", false},
      {"http://", false},
      {"https:///path", false},
      {"https://:443", false},
      {"https://user@", false},
      {"http://[]/", false},
      {"https://?q", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ssh://hs.example", false},
      {"hs.example", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWebUrl(c.url), c.opened) << c.url;
}

TEST(SortKeys, AddressAndLastSeen) {
  bn::Device d = makeDevice("hs/1", "x", true);
  d.ipv4 = "100.64.0.7";
  // Each IPv4 octet is zero-padded to three digits, so text order matches numeric order: 7 becomes
  // 007.
  EXPECT_EQ(sortIP(d), "100.064.000.007");
  d.ipv4 = "";
  // An empty IPv4 gives an empty key, while a missing one falls back to IPv6 and then to "~",
  // which sorts after digits and letters.
  EXPECT_EQ(sortIP(d), "");
  d.ipv4.reset();
  d.ipv6 = "fd7a::1";
  EXPECT_EQ(sortIP(d), "fd7a::1");
  d.ipv6.reset();
  EXPECT_EQ(sortIP(d), "~");
  // An online device sorts as the latest seen, with the largest int64; an offline one uses
  // last_seen, and 0 when that is unknown.
  EXPECT_EQ(sortLastSeen(d), std::numeric_limits<std::int64_t>::max());
  d.online = false;
  EXPECT_EQ(sortLastSeen(d), 0);
  d.last_seen = 1234;
  EXPECT_EQ(sortLastSeen(d), 1234);
}

TEST(ScopeServer, EveryScope) {
  using bn::CredentialScope;
  // The server is the first non-empty part before or between slashes, so "/17" gives "17", and a
  // key with no non-empty part gives nothing.
  EXPECT_EQ(scopeServerId(CredentialScope(bn::scope::Device{"home/17"})), "home");
  EXPECT_EQ(scopeServerId(CredentialScope(bn::scope::Device{"/17"})), "17");
  EXPECT_EQ(scopeServerId(CredentialScope(bn::scope::Device{""})), std::nullopt);
  EXPECT_EQ(scopeServerId(CredentialScope(bn::scope::Device{"//"})), std::nullopt);
  EXPECT_EQ(scopeServerId(CredentialScope(bn::scope::Tag{"lab", "tag:x"})), "lab");
  EXPECT_EQ(scopeServerId(CredentialScope(bn::scope::User{"hs", "alice"})), "hs");
  EXPECT_EQ(scopeServerId(CredentialScope(bn::scope::Server{"hs"})), "hs");
}

TEST(ErrorText, CoreErrorsGiveTheirDisplayTextOthersTheirDescription) {
  const bn::CoreError unauthorized(bn::ErrorKind::Unauthorized, "API-Key ungültig oder abgelaufen (401)");
  // A CoreError yields its display text as given, and other exceptions yield their what().
  EXPECT_EQ(errorMessage(std::make_exception_ptr(unauthorized)), "API-Key ungültig oder abgelaufen (401)");
  EXPECT_EQ(errorMessage(std::make_exception_ptr(std::runtime_error("kaputt"))), "kaputt");
  // The system's own texts are English: these read German.
  EXPECT_EQ(errorMessage(std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category()))),
            "Kein Speicherplatz mehr frei (Code 28)");
  // bad_alloc gets a fixed German text as well.
  EXPECT_EQ(errorMessage(std::make_exception_ptr(std::bad_alloc())), "Nicht genug Arbeitsspeicher");
}

TEST(Dates, RelativeAndAbsolute) {
  // A fixed now keeps the results independent of the clock.
  const double now = 1'800'000'000.0;
  const auto at = [now](double offset) { return static_cast<std::int64_t>(now + offset); };
  EXPECT_EQ(fmt::ago(std::nullopt, now), QStringLiteral("–"));
  // Ten seconds ago and future times both read "gerade eben", but 45 seconds already counts in
  // seconds, so the cut lies between the two.
  EXPECT_EQ(fmt::ago(at(-10), now), QStringLiteral("gerade eben"));
  EXPECT_EQ(fmt::ago(at(60), now), QStringLiteral("gerade eben")) << "a moment in the future";
  EXPECT_EQ(fmt::ago(at(-45), now), QStringLiteral("vor 45 Sek."));
  EXPECT_EQ(fmt::ago(at(-300), now), QStringLiteral("vor 5 Min."));
  EXPECT_EQ(fmt::ago(at(-2 * 3600), now), QStringLiteral("vor 2 Std."));
  EXPECT_EQ(fmt::ago(at(-86400), now), QStringLiteral("vor 1 Tag"));
  // Days switch to the plural form after one.
  EXPECT_EQ(fmt::ago(at(-3 * 86400), now), QStringLiteral("vor 3 Tagen"));
  EXPECT_EQ(fmt::bytes(512), QStringLiteral("512 Byte"));
  // Sizes step by 1024 and use a decimal comma, so 1536 bytes is 1,5 KB.
  EXPECT_EQ(fmt::bytes(1536), QStringLiteral("1,5 KB"));
  EXPECT_EQ(fmt::bytes(3 * 1024 * 1024), QStringLiteral("3,0 MB"));
  // Only checks that some text comes out for epoch 0.
  EXPECT_FALSE(fmt::dateTime(0).isEmpty());
}

} // namespace
} // namespace tdw::app::testing
