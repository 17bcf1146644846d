/*
 * Drives the Headscale Client against a local HttpTestServer that records every request and
 * returns canned answers. The tests check what is sent (targets, headers, JSON bodies,
 * percent-encoding) and how answers become values or a CoreError. The fixture builds a fresh
 * Client for each call on one shared HTTP client with a default bearer key, and route() replaces
 * the canned answer for a method and path, so one route can be reused across table rows. run_sync
 * waits for an operation and yields its value, while failure_of yields the error it failed with.
 * Details are the user-facing German texts, compared verbatim.
 */
#include "error.h"
#include "headscale/client.h"
#include "json/read.h"
#include "support/http_test_server.h"
#include "support/run_sync.h"
#include "util.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

namespace tdw::headscale {
namespace {

using test::CannedResponse;
using test::HttpTestServer;
using test::failure_of;
using test::run_sync;

// Built on first use and reused by every Client in this file, except in tests that need their own
// HTTP options.
const http::ClientPtr& shared_http() {
  static const http::ClientPtr client = http_client();
  return client;
}

boost::json::value body_of(const test::RecordedRequest& r) { return boost::json::parse(r.body); }

class HeadscaleClient : public ::testing::Test {
protected:
  // The default gives a keyed client, and passing std::nullopt builds one with no key at all.
  Client client(std::optional<std::string> token = "secret-key") const {
    return Client(shared_http(), server.base_url(), std::move(token));
  }
  // Flags any count other than one, but still returns the last request, or an empty one when
  // nothing arrived, so callers never index an empty vector.
  test::RecordedRequest only_request() const {
    auto reqs = server.requests();
    EXPECT_EQ(reqs.size(), 1u);
    return reqs.empty() ? test::RecordedRequest{} : reqs.back();
  }

  HttpTestServer server;
};

TEST_F(HeadscaleClient, BaseUrlKeepsItsPathAndLosesTrailingSlashes) {
  server.route("GET", "/hs/api/v1/node", {200, test::read_test_file("headscale/nodes_v0.26.json")});
  server.route("GET", "/hs/version", {200, R"({"version":"v0.26.1","commit":"abc"})"});
  // Trailing slashes are dropped from the base URL, but its path prefix stays and every endpoint
  // path is appended after it.
  Client c(shared_http(), server.base_url() + "/hs///", "secret-key");
  EXPECT_EQ(c.base_url(), server.base_url() + "/hs");

  const auto nodes = run_sync(c.nodes());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].name, "laptop-anna");
  EXPECT_EQ(run_sync(c.version()), "v0.26.1");

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/hs/api/v1/node");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer secret-key");
  // Both requests carry the user agent, but only the API request carries the key.
  EXPECT_EQ(reqs[0].header("user-agent"), "Tidewell/0.2.1");
  EXPECT_EQ(reqs[1].target, "/hs/version");
  EXPECT_FALSE(reqs[1].has_header("authorization"));
}

TEST_F(HeadscaleClient, MissingOrUnsafeKeyIsRefusedBeforeSending) {
  server.route("GET", "/version", {200, R"({"version":"v0.27.0"})"});
  // The length argument keeps the embedded NUL, which a plain C-string constructor would cut off
  // before it.
  for (const std::optional<std::string>& token :
       {std::optional<std::string>(), std::optional<std::string>("k\r\nX-Evil: 1"), std::optional<std::string>(std::string("k\0x", 3))}) {
    const CoreError e = failure_of(client(token).nodes());
    EXPECT_EQ(e.kind(), ErrorKind::Api);
    // An absent key and a key with CR, LF or NUL give different details, so the user learns which
    // one to fix.
    EXPECT_EQ(e.detail(), token ? "API-Key enthält unzulässige Zeichen" : "Kein API-Key hinterlegt");
    EXPECT_EQ(failure_of(client(token).disable_node_expiry(3)).kind(), ErrorKind::Api);
  }
  // Nothing reached the server, not even the version lookup that disable_node_expiry makes before
  // its POST, so the key is checked first.
  EXPECT_TRUE(server.requests().empty());
  // version() is asked without a key, so a keyless client still gets its answer.
  EXPECT_EQ(run_sync(client(std::nullopt).version()), "v0.27.0");
}

TEST_F(HeadscaleClient, NodeListBeyondTheRecordCapIsAnUnreadableAnswer) {
  std::string body = R"({"nodes":[{})";
  // One leading {} plus kMaxRecords more makes exactly one entry beyond the cap.
  for (std::size_t i = 0; i < json::kMaxRecords; ++i) body += ",{}";
  server.route("GET", "/api/v1/node", {200, body + "]}"});
  const CoreError e = failure_of(client().nodes());
  EXPECT_EQ(e.kind(), ErrorKind::Api);
  EXPECT_EQ(e.detail(),
            "Antwort unlesbar: zu viele Einträge (Zeile 1, Spalte 9)");
}

TEST_F(HeadscaleClient, SuccessfulAnswers) {
  // An empty 200 body reads as an answer with every key missing, so the node list is empty, not an
  // error.
  server.route("GET", "/api/v1/node", {200, ""});
  EXPECT_TRUE(run_sync(client().nodes()).empty());
  // The raw call() hands back "{}" for that empty body.
  EXPECT_EQ(run_sync(client().call(boost::beast::http::verb::get, "/api/v1/node")), "{}");

  // With status 200, an HTML page is reported as unreadable JSON, not taken as a server message.
  server.route("GET", "/api/v1/node", {200, "<html>upstream</html>", "text/html"});
  const CoreError garbled = failure_of(client().nodes());
  EXPECT_EQ(garbled.kind(), ErrorKind::Api);
  EXPECT_EQ(garbled.detail(), "Antwort unlesbar: kein gültiges JSON (Zeile 1, Spalte 1)");
}

TEST_F(HeadscaleClient, ErrorAnswers) {
  struct Case {
    unsigned status;
    std::string body;
    std::string detail;
  };
  // Rows show how the detail is chosen. A string message or detail key wins, and plain text is
  // used with its whitespace collapsed. An empty body or empty message falls back to the German
  // phrase for the status. A non-string message shows the raw body. Invalid UTF-8 becomes U+FFFD.
  // A 302 with no Location header is an ordinary error, not a redirect.
  const Case cases[] = {
      {404, R"({"code":5,"message":"node not found","details":[]})", "404 – node not found"},
      {404, "  404 page\n not found \n", "404 – 404 page not found"},
      {404, "", "404 – Nicht gefunden"},
      {404, R"({"message":5})", R"(404 – {"message":5})"},
      {500, R"({"message":{"a":1}})", R"(500 – {"message":{"a":1}})"},
      {500, R"({"code":2,"message":"","details":[]})", "500 – Interner Serverfehler"},
      {400, R"({"code":3,"detail":"invalid user name"})", "400 – invalid user name"},
      {501, "bad \xFF byte", "501 – bad \xEF\xBF\xBD byte"},
      {302, "", "302 – Vorübergehend verschoben"},
  };
  for (const auto& c : cases) {
    server.route("GET", "/api/v1/user", {c.status, c.body, "application/json"});
    const CoreError e = failure_of(client().users());
    EXPECT_EQ(e.kind(), ErrorKind::Api) << c.body;
    EXPECT_EQ(e.detail(), c.detail);
  }
  // An empty content type takes the same path as JSON, and message() prefixes the detail with the
  // API label.
  server.route("GET", "/api/v1/user", {404, "", ""});
  EXPECT_EQ(failure_of(client().users()).message(), "Headscale-API: 404 – Nicht gefunden");
  server.route("GET", "/api/v1/user", {401, R"({"message":"fine"})"});
  // A 401 maps to the shared unauthorized error whatever the body says.
  EXPECT_EQ(failure_of(client().users()), CoreError::unauthorized());
}

// What a proxy, a web server or a broken server sends in place of the API's
// answer reaches the user as one plain German line: no markup, no control
// characters, no endless text, and a redirect says where it leads without
// being followed with the API key.
TEST_F(HeadscaleClient, FailedAnswersReadAsOnePlainLine) {
  // Answers any path with a valid user list, so a redirect that was followed here would turn a
  // failure into success, which the check after the loop rules out.
  HttpTestServer elsewhere;
  elsewhere.fallback({200, R"({"users":[]})"});
  const std::string long_text(300, 'x');
  // A 300-character text is cut to its first 200 characters plus an ellipsis.
  const std::string cut = std::string(200, 'x') + "…";
  struct Case {
    const char* name;
    CannedResponse answer;
    std::string detail;
  };
  auto redirect = [](unsigned status, std::string location) {
    CannedResponse r{status, "<html><body>Moved</body></html>", "text/html"};
    r.location = std::move(location);
    return r;
  };
  // For HTML the title is taken, with tag case and attributes ignored, a leading BOM skipped,
  // named and numeric references decoded and whitespace collapsed. Without a title, the status
  // phrase is used, and an unknown 4xx status gets the generic client-error phrase. Control
  // characters (ESC, BEL, the C1 byte U+009B, and ones decoded from &#27; or &#7;) are removed,
  // and a newline becomes a space. A relative Location is resolved against the server's base URL.
  const Case cases[] = {
      {"proxy's error page",
       {502,
        "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1>"
        "</center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
        "text/html"},
       "502 – Bad Gateway"},
      {"page title with references",
       {503, "\xEF\xBB\xBF<!DOCTYPE html><html><HEAD><Title lang=\"de\">\n  Wartung &amp; Update &#8211; bald\n</TITLE>",
        "text/html"},
       "503 – Wartung & Update – bald"},
      {"page without a title", {503, "<html><body><h1>Oops</h1></body></html>", "text/html"}, "503 – Dienst nicht verfügbar"},
      {"empty body", {502, "", ""}, "502 – Fehlerhaftes Gateway"},
      {"unknown status, empty body", {460, "", ""}, "460 – Fehler in der Anfrage"},
      {"long error text", {500, R"({"message":")" + long_text + R"("})"}, "500 – " + cut},
      {"long plain text", {500, long_text + " tail", "text/plain"}, "500 – " + cut},
      {"control characters",
       {400, R"({"message":"bad\u001b]2;pwned\u0007 name\nnext\u009b31m line"})"},
       "400 – bad]2;pwned name next31m line"},
      {"control characters in a title", {502, "<title>a&#27;]0;x&#7;b</title>", "text/html"}, "502 – a]0;xb"},
      {"redirect to https", redirect(301, "https://hs.example.org/api/v1/user"),
       "Der Server leitet weiter nach https://hs.example.org/api/v1/user – Server-URL prüfen"},
      {"relative redirect", redirect(302, "/login?next=%2F"),
       "Der Server leitet weiter nach " + server.base_url() + "/login?next=%2F – Server-URL prüfen"},
      {"redirect with the key's request", redirect(307, elsewhere.base_url() + "/api/v1/user"),
       "Der Server leitet weiter nach " + elsewhere.base_url() + "/api/v1/user – Server-URL prüfen"},
      {"unreadable JSON", {200, R"({"users":[{"id":"1","name":"anna-maria)"},
       "Antwort unlesbar: kein gültiges JSON (Zeile 1, Spalte 38)"},
      {"HTML in place of JSON", {200, "<html><title>Headplane</title></html>", "text/html"},
       "Antwort unlesbar: kein gültiges JSON (Zeile 1, Spalte 1)"},
      {"answer of the wrong form", {200, R"({"users":null})"}, "Antwort unlesbar: Wert vom falschen Typ (Zeile 1, Spalte 13)"},
  };
  for (const auto& c : cases) {
    server.route("GET", "/api/v1/user", c.answer);
    const CoreError e = failure_of(client().users());
    EXPECT_EQ(e.kind(), ErrorKind::Api) << c.name;
    EXPECT_EQ(e.detail(), c.detail) << c.name;
  }
  EXPECT_TRUE(elsewhere.requests().empty());
  // One request per row shows there are no retries and that no redirect was followed back to the
  // same server.
  EXPECT_EQ(server.requests().size(), std::size(cases));
  // Every request, the redirected ones included, went out with the key, which is why no redirect
  // may be followed.
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("authorization"), "Bearer secret-key");

  server.route("GET", "/api/v1/user", {502, "<html><title>502 Bad Gateway</title></html>", "text/html"});
  EXPECT_EQ(failure_of(client().users()).message(), "Headscale-API: 502 – Bad Gateway");

  // The server test asks without a key: a server reached by http:// that only
  // points to https:// says so.
  server.route("GET", "/version", redirect(301, "https://hs.example.org/version"));
  server.route("GET", "/health", redirect(301, "https://hs.example.org/health"));
  // Both endpoints redirect, and the reported failure names the /health target as a network error,
  // so the /version redirect led on to the /health fallback.
  EXPECT_EQ(failure_of(client(std::nullopt).version()).message(),
            "Netzwerkfehler: Der Server leitet weiter nach https://hs.example.org/health – Server-URL prüfen");
  server.route("GET", "/version", {200, R"({"version":"v0.26\u001b]0;x\u0007"})"});
  // Control characters are stripped from a reported version too.
  EXPECT_EQ(run_sync(client().version()), "v0.26]0;x");
}

TEST_F(HeadscaleClient, SlowServerTimesOut) {
  server.route("GET", "/api/v1/node", {200, "{}", "application/json", std::chrono::milliseconds(2000)});
  http::ClientOptions impatient;
  impatient.request_timeout = std::chrono::milliseconds(200);
  // Its own HTTP client with a 200 ms timeout faces a 2000 ms delay, so the request must time out,
  // and that is reported as a network error.
  Client c(http::Client::create(impatient), server.base_url(), "k");
  const CoreError e = failure_of(c.nodes());
  EXPECT_EQ(e.message(), "Netzwerkfehler: Zeitüberschreitung");
}

TEST_F(HeadscaleClient, VersionFallsBackToHealth) {
  struct Case {
    CannedResponse version;
    std::optional<CannedResponse> health;
    std::optional<std::string> result; // none: Network "HTTP 404"
  };
  // A 200 from /version yields its string, or empty when the body is not JSON, is empty or holds a
  // non-string version. A failing /version falls back to /health, where a 200 gives empty and a
  // 404 is a network error.
  const Case cases[] = {
      {{200, R"({"version":"v0.28.0"})"}, std::nullopt, "v0.28.0"},
      {{200, "not json"}, std::nullopt, ""},
      {{200, R"({"version":7})"}, std::nullopt, ""},
      {{200, ""}, std::nullopt, ""},
      {{404, "404 page not found"}, CannedResponse{200, ""}, ""},
      {{404, ""}, CannedResponse{404, ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    server.route("GET", "/version", c.version);
    // Rows without a /health answer get a 500 there, so a row expecting a value would fail if it
    // relied on /health.
    server.route("GET", "/health", c.health.value_or(CannedResponse{500, ""}));
    if (c.result) {
      EXPECT_EQ(run_sync(client().version()), *c.result) << c.version.body;
    } else {
      const CoreError e = failure_of(client().version());
      EXPECT_EQ(e.kind(), ErrorKind::Network);
      EXPECT_EQ(e.detail(), "HTTP 404");
    }
  }
}

TEST_F(HeadscaleClient, UserRequests) {
  server.route("POST", "/api/v1/user", {200, R"({"user":{"id":"9","name":"ann","createdAt":"2025-01-01T00:00:00Z"}})"});
  // The name is trimmed, and blank display name and email (including an ideographic space) are
  // left out of the body.
  const HsUser created = run_sync(client().create_user("  ann ", " \t", "\u3000"));
  EXPECT_EQ(created.id, 9u);
  // The string id "9" is read as the number 9.
  EXPECT_EQ(created.created, util::parse_time("2025-01-01T00:00:00Z"));
  EXPECT_EQ(body_of(only_request()), boost::json::parse(R"({"name":"ann"})"));

  // rename_user trims the new name and percent-encodes it into the path, so '/' cannot add a path
  // segment.
  server.route("POST", "/api/v1/user/9/rename/Ann%20B.%2F%C3%A4-_~", {200, "{}"});
  run_sync(client().rename_user(9, " Ann B./ä-_~ "));
  EXPECT_EQ(server.requests().back().target, "/api/v1/user/9/rename/Ann%20B.%2F%C3%A4-_~");

  server.route("DELETE", "/api/v1/user/9", {204, "", ""});
  run_sync(client().delete_user(9));
  server.route("DELETE", "/api/v1/user/9", {200, "ok"});
  // Even delete parses its answer: a 204 with no body passes, but a non-JSON 200 body fails as
  // unreadable.
  EXPECT_TRUE(failure_of(client().delete_user(9)).detail().starts_with("Antwort unlesbar: "));

  server.route("GET", "/api/v1/user", {200, test::read_test_file("headscale/users.json")});
  const auto users = run_sync(client().users());
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[1].email, "anna@example.org");
  EXPECT_EQ(users[1].provider, "oidc");
}

TEST_F(HeadscaleClient, PreAuthKeyRequests) {
  server.route("POST", "/api/v1/preauthkey", {200, ""});
  const Time before = util::now();
  // An empty 200 body yields a default key. The tag list shows the rules: blank entries are
  // dropped and entries are trimmed. A missing "tag:" prefix is added, and the check is
  // case-sensitive, so "Tag:web" becomes "tag:Tag:web".
  const HsPreAuthKey empty = run_sync(client().create_preauth_key(7, true, false, 0, {"  ", "web", "tag:db", " tag:x ", "Tag:web"}));
  EXPECT_EQ(empty, HsPreAuthKey{});
  auto sent = body_of(server.requests().back()).as_object();
  // The user id goes out as a JSON string.
  EXPECT_EQ(sent.at("user"), "7");
  EXPECT_EQ(sent.at("reusable"), true);
  EXPECT_EQ(sent.at("ephemeral"), false);
  EXPECT_EQ(sent.at("aclTags"), boost::json::parse(R"(["tag:web","tag:db","tag:x","tag:Tag:web"])"));
  const auto expiry = util::parse_time(sent.at("expiration").as_string().c_str());
  ASSERT_TRUE(expiry.has_value());
  // Zero hours falls back to one hour from the call, bounded on both sides by the clock read
  // around it.
  EXPECT_GE(*expiry, before + 3600);
  EXPECT_LE(*expiry, util::now() + 3600);

  run_sync(client().create_preauth_key(std::nullopt, false, true, 48, {" "}));
  sent = body_of(server.requests().back()).as_object();
  // Without a user id the key is left out entirely, not sent as null.
  EXPECT_FALSE(sent.contains("user"));
  EXPECT_EQ(sent.at("aclTags"), boost::json::array());
  EXPECT_GE(*util::parse_time(sent.at("expiration").as_string().c_str()), before + 48 * 3600);

  // Newest first; keys without a creation time last; ties keep their order.
  server.route("GET", "/api/v1/preauthkey",
               {200, R"({"preAuthKeys":[{"id":"1","createdAt":"2025-01-01T10:00:00Z"},{"id":"2"},)"
                     R"({"id":"3","createdAt":"2025-01-01T12:00:00Z"},{"id":"4","createdAt":"2025-01-01T10:00:00Z"}]})"});
  std::vector<std::uint64_t> order;
  for (const auto& k : run_sync(client().preauth_keys())) order.push_back(k.id);
  // Worked order: 3 is the newest, 1 and 4 tie and keep their list order, and 2 has no time and
  // goes last.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 4, 2}));

  server.route("POST", "/api/v1/preauthkey/expire", {200, "{}"});
  run_sync(client().expire_preauth_key(12));
  EXPECT_EQ(body_of(server.requests().back()), boost::json::parse(R"({"id":"12"})"));
  // The route includes the query, so only a delete carrying id=12 in its query gets this answer.
  server.route("DELETE", "/api/v1/preauthkey?id=12", {200, ""});
  run_sync(client().delete_preauth_key(12));
  EXPECT_EQ(server.requests().back().target, "/api/v1/preauthkey?id=12");
}

TEST_F(HeadscaleClient, ApiKeyRequests) {
  server.route("POST", "/api/v1/apikey", {200, ""});
  const Time before = util::now();
  // An empty answer gives an empty key, and zero days still sets an expiry at least one day ahead.
  EXPECT_EQ(run_sync(client().create_api_key(0)), "");
  const auto expiry = util::parse_time(body_of(server.requests().back()).at("expiration").as_string().c_str());
  EXPECT_GE(*expiry, before + 86400);
  server.route("POST", "/api/v1/apikey", {200, R"({"apiKey":"hskey-api-Pq9sLm4T-0123456789abcdef"})"});
  EXPECT_EQ(run_sync(client().create_api_key(90)), "hskey-api-Pq9sLm4T-0123456789abcdef");

  server.route("POST", "/api/v1/apikey/expire", {200, "{}"});
  run_sync(client().expire_api_key(0, " Xr7b "));
  // With id 0 the key is named by its prefix, sent untrimmed.
  EXPECT_EQ(body_of(server.requests().back()), boost::json::parse(R"({"prefix":" Xr7b "})"));
  run_sync(client().expire_api_key(5, "Xr7b"));
  // A nonzero id wins, and the prefix is then not sent.
  EXPECT_EQ(body_of(server.requests().back()), boost::json::parse(R"({"id":"5"})"));

  server.route("GET", "/api/v1/apikey", {200, test::read_test_file("headscale/apikeys.json")});
  const auto keys = run_sync(client().api_keys());
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].id, 2u); // newest first
  EXPECT_TRUE(keys[1].expired);
}

TEST_F(HeadscaleClient, NodeRequests) {
  // One answer for every path, so the five targets and bodies can be checked afterwards in call
  // order.
  server.fallback({200, "{}"});
  run_sync(client().rename_node(4, "web server"));
  run_sync(client().set_node_tags(4, {"tag:web", "tag:db"}));
  run_sync(client().approve_routes(4, {"10.0.0.0/24", "::/0"}));
  run_sync(client().expire_node(4));
  run_sync(client().delete_node(4));
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 5u);
  EXPECT_EQ(reqs[0].target, "/api/v1/node/4/rename/web%20server");
  EXPECT_EQ(reqs[1].target, "/api/v1/node/4/tags");
  EXPECT_EQ(body_of(reqs[1]), boost::json::parse(R"({"tags":["tag:web","tag:db"]})"));
  EXPECT_EQ(body_of(reqs[2]), boost::json::parse(R"({"routes":["10.0.0.0/24","::/0"]})"));
  EXPECT_EQ(reqs[3].method + " " + reqs[3].target, "POST /api/v1/node/4/expire");
  // Expiring a node sends no body at all, unlike disabling its expiry below.
  EXPECT_TRUE(reqs[3].body.empty());
  EXPECT_EQ(reqs[4].method + " " + reqs[4].target, "DELETE /api/v1/node/4");
}

TEST_F(HeadscaleClient, DisablingExpiryNeedsNewServer) {
  server.fallback({200, "{}"});
  server.route("GET", "/version", {200, R"({"version":"v0.28.0"})"});
  // The server's version is read first; below v0.29 the request is refused, and the detail names
  // the version the server reported.
  const CoreError old = failure_of(client().disable_node_expiry(4));
  EXPECT_EQ(old.kind(), ErrorKind::Api);
  EXPECT_EQ(old.detail(), "Ablauf abschalten braucht Headscale v0.29 oder neuer (Server meldet v0.28.0)");

  server.route("GET", "/version", {404, ""});
  server.route("GET", "/health", {200, ""});
  // A /version 404 followed by an empty /health answer counts as no version and is refused too.
  EXPECT_EQ(failure_of(client().disable_node_expiry(4)).detail(),
            "Ablauf abschalten braucht Headscale v0.29 oder neuer (Server meldet keine Version)");
  // No refused case got as far as sending the POST.
  for (const auto& r : server.requests()) EXPECT_EQ(r.method, "GET");

  // A beta of v0.29 counts as v0.29, so it is allowed.
  server.route("GET", "/version", {200, R"({"version":"v0.29.0-beta.1"})"});
  run_sync(client().disable_node_expiry(4));
  const auto sent = server.requests().back();
  // The disable flag goes out both in the query and in the body.
  EXPECT_EQ(sent.method + " " + sent.target, "POST /api/v1/node/4/expire?disableExpiry=true");
  EXPECT_EQ(body_of(sent), boost::json::parse(R"({"disableExpiry":true})"));
}

TEST_F(HeadscaleClient, RegisterFallsBackOnlyFor404And501) {
  server.route("POST", "/api/v1/auth/register", {200, test::read_test_file("headscale/register.json")});
  const auto node = run_sync(client().register_node("ops", "AbC123"));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->given_name, "pi-keller");
  // The current endpoint takes user and auth id as a JSON body.
  EXPECT_EQ(body_of(only_request()), boost::json::parse(R"({"user":"ops","authId":"AbC123"})"));

  // Only these two statuses mean the older endpoint is needed, and a null node there yields no
  // value.
  for (unsigned status : {404u, 501u}) {
    HttpTestServer old;
    old.route("POST", "/api/v1/auth/register", {status, "Not Implemented", "text/plain"});
    old.route("POST", "/api/v1/node/register", {200, R"({"node":null})"});
    Client c(shared_http(), old.base_url(), "k");
    EXPECT_FALSE(run_sync(c.register_node("Max Müller", "a/b c")).has_value());
    const auto reqs = old.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The older endpoint takes user and key as encoded query parameters and no body.
    EXPECT_EQ(reqs[1].target, "/api/v1/node/register?user=Max%20M%C3%BCller&key=a%2Fb%20c");
    EXPECT_TRUE(reqs[1].body.empty());
  }

  HttpTestServer refusing;
  refusing.route("POST", "/api/v1/auth/register", {400, R"({"message":"invalid auth id"})"});
  Client c(shared_http(), refusing.base_url(), "k");
  EXPECT_EQ(failure_of(c.register_node("ops", "x")).detail(), "400 – invalid auth id");
  // A 400 is passed on as an error with a single request, with no fallback.
  EXPECT_EQ(refusing.requests().size(), 1u);
}

TEST_F(HeadscaleClient, PolicyRequests) {
  server.route("GET", "/api/v1/policy", {200, test::read_test_file("headscale/policy.json")});
  const HsPolicy p = run_sync(client().policy());
  EXPECT_TRUE(p.policy.starts_with("{\n"));
  EXPECT_EQ(p.updated_at, util::parse_time("2025-01-08T14:03:22Z"));

  // An updatedAt that is null, empty or not a time, or a wholly empty answer, all leave the policy
  // result at its default.
  for (const char* body : {R"({"updatedAt":null})", R"({"updatedAt":""})", R"({"updatedAt":"yesterday"})", ""}) {
    server.route("PUT", "/api/v1/policy", {200, body});
    EXPECT_EQ(run_sync(client().set_policy("{}")), HsPolicy{}) << body;
  }
  // The policy text is sent as a JSON string, not embedded as an object.
  EXPECT_EQ(body_of(server.requests().back()), boost::json::parse(R"({"policy":"{}"})"));

  server.route("POST", "/api/v1/policy/check", {200, ""});
  run_sync(client().check_policy("{\"acls\":[]}"));
  EXPECT_EQ(body_of(server.requests().back()), boost::json::parse(R"({"policy":"{\"acls\":[]}"})"));
}

} // namespace
} // namespace tdw::headscale
