/*
 * Tests the engine's admin operations against a local HTTP test server. The fixture saves server
 * srv with API key key and server bare without one, both pointing at the test server, and last
 * finds the newest recorded request of a method. The cases table pairs each operation with the
 * method, target and JSON body it must send, and three tests reuse it for request shape, error
 * texts and lookup failures. Later tests check how answers are shaped, the registration fallback,
 * metadata removal on node deletion, and quoting in join commands.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <functional>

#include "error.h"
#include "support/engine_harness.h"
#include "support/http_test_server.h"
#include "support/run_sync.h"
#include "util.h"

namespace tdw {
namespace {

using test::EngineHarness;
using test::HttpTestServer;

struct AdminFixture : ::testing::Test {
  AdminFixture() {
    api.route("GET", "/version", {200, R"({"version":"v0.29.1"})"});
    // The last argument is the stored API key; nullopt saves the profile without one.
    h.core->save_server(ServerProfile{"srv", "Büro", api.base_url(), std::nullopt, false}, std::string("key"));
    h.core->save_server(ServerProfile{"bare", "Ohne", api.base_url(), std::nullopt, false}, std::nullopt);
  }

  // Walks from the end, so it returns the most recent request of that method; throws if there is
  // none.
  test::RecordedRequest last(const std::string& method) {
    const auto requests = api.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->method == method) return *it;
    }
    throw std::runtime_error("no " + method + " request");
  }

  HttpTestServer api;
  EngineHarness h{false};
};

// One operation: how to start it, and the request it must send.
struct Case {
  std::string name;
  std::function<void(Core&, const std::string& server)> run;
  std::string method;
  std::string target;
  std::string body; // JSON, compared as a value; empty: no body checked
};

// A fresh list per call, each run blocking until the task ends. Names are trimmed and
// percent-encoded in paths, a blank display name is left out of the body, an API key is expired by
// id when non-zero and by prefix otherwise, and register takes the id after --key.
std::vector<Case> cases() {
  return {
      {"rename user", [](Core& c, const std::string& s) { test::run_sync(c.hs_rename_user(s, 5, " Büro PC ")); },
       "POST", "/api/v1/user/5/rename/B%C3%BCro%20PC", ""},
      {"delete user", [](Core& c, const std::string& s) { test::run_sync(c.hs_delete_user(s, 5)); }, "DELETE",
       "/api/v1/user/5", ""},
      {"create user",
       [](Core& c, const std::string& s) { test::run_sync(c.hs_create_user(s, " ann ", " ", "a@x")); }, "POST",
       "/api/v1/user", R"({"name":"ann","email":"a@x"})"},
      {"expire pre-auth key", [](Core& c, const std::string& s) { test::run_sync(c.hs_expire_preauth_key(s, 9)); },
       "POST", "/api/v1/preauthkey/expire", R"({"id":"9"})"},
      {"delete pre-auth key", [](Core& c, const std::string& s) { test::run_sync(c.hs_delete_preauth_key(s, 9)); },
       "DELETE", "/api/v1/preauthkey?id=9", ""},
      {"expire API key by prefix",
       [](Core& c, const std::string& s) { test::run_sync(c.hs_expire_api_key(s, 0, "abc")); }, "POST",
       "/api/v1/apikey/expire", R"({"prefix":"abc"})"},
      {"expire API key by id", [](Core& c, const std::string& s) { test::run_sync(c.hs_expire_api_key(s, 3, "abc")); },
       "POST", "/api/v1/apikey/expire", R"({"id":"3"})"},
      {"expire node", [](Core& c, const std::string& s) { test::run_sync(c.hs_expire_node(s, 7)); }, "POST",
       "/api/v1/node/7/expire", ""},
      {"disable expiry", [](Core& c, const std::string& s) { test::run_sync(c.hs_disable_expiry(s, 7)); }, "POST",
       "/api/v1/node/7/expire?disableExpiry=true", ""},
      {"rename node", [](Core& c, const std::string& s) { test::run_sync(c.hs_rename_node(s, 7, "  Büro PC  ")); },
       "POST", "/api/v1/node/7/rename/B%C3%BCro%20PC", ""},
      {"set tags",
       [](Core& c, const std::string& s) {
         // Trimmed, empties dropped, tag: added where missing with a case-sensitive check,
         // duplicates and order kept; tag: alone is kept as is.
         test::run_sync(c.hs_set_tags(s, 7, {" web ", "", "tag:db", "tag:web", "Tag:x", "tag:"}));
       },
       "POST", "/api/v1/node/7/tags", R"({"tags":["tag:web","tag:db","tag:web","tag:Tag:x","tag:"]})"},
      {"approve routes",
       [](Core& c, const std::string& s) { test::run_sync(c.hs_approve_routes(s, 7, {"10.0.0.0/24", " 0.0.0.0/0"})); },
       "POST", "/api/v1/node/7/approve_routes", R"({"routes":["10.0.0.0/24"," 0.0.0.0/0"]})"},
      {"check policy", [](Core& c, const std::string& s) { test::run_sync(c.hs_check_policy(s, " {} ")); }, "POST",
       "/api/v1/policy/check", R"({"policy":" {} "})"},
      {"set policy", [](Core& c, const std::string& s) { test::run_sync(c.hs_set_policy(s, "{\"acls\":[]}")); },
       "PUT", "/api/v1/policy", R"({"policy":"{\"acls\":[]}"})"},
      {"users", [](Core& c, const std::string& s) { test::run_sync(c.hs_users(s)); }, "GET", "/api/v1/user", ""},
      {"pre-auth keys", [](Core& c, const std::string& s) { test::run_sync(c.hs_preauth_keys(s)); }, "GET",
       "/api/v1/preauthkey", ""},
      {"API keys", [](Core& c, const std::string& s) { test::run_sync(c.hs_api_keys(s)); }, "GET", "/api/v1/apikey",
       ""},
      {"policy", [](Core& c, const std::string& s) { test::run_sync(c.hs_policy(s)); }, "GET", "/api/v1/policy", ""},
      {"delete node", [](Core& c, const std::string& s) { test::run_sync(c.hs_delete_node(s, 7)); }, "DELETE",
       "/api/v1/node/7", ""},
      {"register", [](Core& c, const std::string& s) { test::run_sync(c.hs_register_node(s, "ann", "--key abcd")); },
       "POST", "/api/v1/auth/register", R"({"user":"ann","authId":"abcd"})"},
  };
}

TEST_F(AdminFixture, EveryOperationSendsItsRequest) {
  // Every request without its own route gets an empty 200 answer.
  api.fallback({200, ""});
  for (const Case& c : cases()) {
    ASSERT_NO_THROW(c.run(*h.core, "srv")) << c.name;
    // The newest request is the one this case just sent.
    const auto request = api.requests().back();
    EXPECT_EQ(request.method, c.method) << c.name;
    EXPECT_EQ(request.target, c.target) << c.name;
    // The bearer token is srv's stored key.
    EXPECT_EQ(request.header("authorization"), "Bearer key") << c.name;
    if (!c.body.empty()) {
      // Compared as JSON values, so key order and spacing do not matter.
      EXPECT_EQ(boost::json::parse(request.body), boost::json::parse(c.body)) << c.name;
    }
  }
}

TEST_F(AdminFixture, ServerErrorsPassThroughUnchanged) {
  // A 500 answer's message is passed into the error text unchanged.
  api.fallback({500, R"({"message":"kaputt"})"});
  api.route("POST", "/api/v1/auth/register", {500, R"({"message":"kaputt"})"});
  for (const Case& c : cases()) {
    EXPECT_EQ(test::error_text([&] { c.run(*h.core, "srv"); }), "Headscale-API: 500 – kaputt") << c.name;
  }
  // 401 always maps to one fixed text, whatever the body.
  api.fallback({401, "whatever"});
  api.route("POST", "/api/v1/auth/register", {401, ""});
  for (const Case& c : cases()) {
    EXPECT_EQ(test::error_text([&] { c.run(*h.core, "srv"); }), "API-Key ungültig oder abgelaufen (401)") << c.name;
  }
}

TEST_F(AdminFixture, UnknownServerOrMissingKeyFailsBeforeAnyRequest) {
  for (const Case& c : cases()) {
    EXPECT_EQ(test::error_text([&] { c.run(*h.core, "nope"); }), "Nicht gefunden: Server nope") << c.name;
    EXPECT_EQ(test::error_text([&] { c.run(*h.core, "bare"); }), "Headscale-API: Für „Ohne“ ist kein API-Key hinterlegt")
        << c.name;
  }
  // Neither failure sent a request.
  EXPECT_TRUE(api.requests().empty());
  // The lookup happens when the operation is started, not in its task.
  EXPECT_THROW((void)h.core->hs_users("nope"), CoreError);
  EXPECT_EQ(test::error_text([&] { (void)h.core->hs_register_node("nope", "ann", ""); }), "Nicht gefunden: Server nope");
  // A blank registration reference is rejected when the operation starts, before any request.
  EXPECT_EQ(test::error_text([&] { (void)h.core->hs_register_node("srv", "ann", "  "); }), "Keine Registrierungs-ID erkannt");
  EXPECT_TRUE(api.requests().empty());
}

TEST_F(AdminFixture, AnswersAreShaped) {
  api.route("GET", "/api/v1/user", {200, R"({"users":[{"id":"2","name":"zoe"},{"id":"1","name":"ann"}]})"});
  const auto users = test::run_sync(h.core->hs_users("srv"));
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].name, "zoe"); // server order

  api.route("GET", "/api/v1/preauthkey",
            {200, R"({"preAuthKeys":[{"id":"1","createdAt":"2026-01-01T10:00:00Z"},{"id":"2"},)"
                  R"({"id":"3","createdAt":"2026-01-01T12:00:00Z"}]})"});
  const auto keys = test::run_sync(h.core->hs_preauth_keys("srv"));
  // Sorted by createdAt, newest first, with a key lacking createdAt last: ids 1, 2, 3 come out as
  // 3, 1, 2.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].id, 3u);
  EXPECT_EQ(keys[2].id, 2u);

  api.route("POST", "/api/v1/apikey", {200, R"({"apiKey":"abc.def"})"});
  const Time before = util::now();
  // Passing 0 requests a key valid for one day from now.
  EXPECT_EQ(test::run_sync(h.core->hs_create_api_key("srv", 0)), "abc.def");
  const auto expiry = util::parse_time(boost::json::parse(last("POST").body).at("expiration").as_string());
  ASSERT_TRUE(expiry);
  EXPECT_GE(*expiry, before + 86400);
  EXPECT_LE(*expiry, util::now() + 86400);

  api.route("POST", "/api/v1/preauthkey", {200, R"({"preAuthKey":{"id":"4","key":"pk"}})"});
  NewPreAuthKey request;
  request.acl_tags = {" ", "web", "tag:db"};
  // Blank tags are dropped and tag: is added; with no user set, the body has no user field and the
  // key expires one hour ahead.
  EXPECT_EQ(test::run_sync(h.core->hs_create_preauth_key("srv", request)).key, "pk");
  const auto body = boost::json::parse(last("POST").body).as_object();
  EXPECT_FALSE(body.contains("user"));
  EXPECT_EQ(body.at("aclTags"), boost::json::parse(R"(["tag:web","tag:db"])"));
  const auto key_expiry = util::parse_time(body.at("expiration").as_string());
  EXPECT_GE(*key_expiry, before + 3600);
  EXPECT_LE(*key_expiry, util::now() + 3600);

  api.route("PUT", "/api/v1/policy", {200, R"({"policy":"server text","updatedAt":"2026-01-01T00:00:00Z"})"});
  const HsPolicy policy = test::run_sync(h.core->hs_set_policy("srv", "sent text"));
  // The result is the server's answer, not the text sent.
  EXPECT_EQ(policy.policy, "server text");
  EXPECT_EQ(policy.updated_at, util::parse_time("2026-01-01T00:00:00Z"));
}

TEST_F(AdminFixture, RegistrationNamesTheNodeAndFallsBackOnOlderServers) {
  api.route("POST", "/api/v1/auth/register", {200, R"({"node":{"name":"raw","givenName":""}})"});
  // An empty givenName falls back to name.
  EXPECT_EQ(test::run_sync(h.core->hs_register_node("srv", "ann", "https://hs/register/abcd?x=1")), "raw");
  api.route("POST", "/api/v1/auth/register", {200, R"({})"});
  // No node in the answer gives an empty name.
  EXPECT_EQ(test::run_sync(h.core->hs_register_node("srv", "ann", "abcd")), "");

  // A 404 on the first endpoint retries the second one with user and key percent-encoded in the
  // query.
  api.route("POST", "/api/v1/auth/register", {404, ""});
  api.route("POST", "/api/v1/node/register", {200, R"({"node":{"name":"raw","givenName":"nice"}})"});
  // A non-empty givenName wins over name.
  EXPECT_EQ(test::run_sync(h.core->hs_register_node("srv", "Ann B", "abcd")), "nice");
  EXPECT_EQ(api.requests().back().target, "/api/v1/node/register?user=Ann%20B&key=abcd");
}

TEST_F(AdminFixture, DeletingANodeRemovesItsMetadataOnlyOnSuccess) {
  DeviceMeta meta;
  meta.alias = "Drucker";
  h.core->save_device_meta("srv/7", meta);

  api.route("DELETE", "/api/v1/node/7", {500, R"({"message":"nein"})"});
  // A failed deletion keeps the alias.
  EXPECT_THROW(test::run_sync(h.core->hs_delete_node("srv", 7)), CoreError);
  EXPECT_EQ(h.core->device_meta("srv/7").alias, "Drucker");

  api.route("DELETE", "/api/v1/node/7", {200, ""});
  test::run_sync(h.core->hs_delete_node("srv", 7));
  // Success clears the metadata both in memory and in the saved config.
  EXPECT_EQ(h.core->device_meta("srv/7"), DeviceMeta{});
  EXPECT_EQ(AppConfig::load(h.config_dir()).devices.count("srv/7"), 0u);

  // Without metadata the configuration is saved all the same.
  std::filesystem::remove(h.config_dir() / "config.json");
  api.route("DELETE", "/api/v1/node/8", {200, ""});
  test::run_sync(h.core->hs_delete_node("srv", 8));
  // The config file is written again even when there was no metadata to remove.
  EXPECT_TRUE(std::filesystem::exists(h.config_dir() / "config.json"));
}

TEST(JoinCommands, PlainValuesStayUnchangedOthersAreQuoted) {
  EngineHarness h(false);
  h.core->save_server(ServerProfile{"srv", "S", "https://hs.example.com:8443", std::nullopt, false}, std::nullopt);
  const JoinCommands plain = h.core->join_commands("srv", "hskey-0123abcd");
  // Values without shell characters are joined unquoted.
  EXPECT_EQ(plain.tailscale_up, "tailscale up --login-server=https://hs.example.com:8443 --authkey=hskey-0123abcd");
  EXPECT_EQ(plain.linux, "curl -fsSL https://tailscale.com/install.sh | sh && sudo " + plain.tailscale_up);
  EXPECT_EQ(plain.macos,
            "/Applications/Tailscale.app/Contents/MacOS/Tailscale up --login-server=https://hs.example.com:8443 "
            "--authkey=hskey-0123abcd");
  EXPECT_EQ(plain.windows,
            "msiexec /i https://pkgs.tailscale.com/stable/tailscale-setup-latest-amd64.msi /quiet; Start-Sleep 5; & "
            "\"$env:ProgramFiles\\Tailscale\\tailscale.exe\" up --login-server=https://hs.example.com:8443 "
            "--authkey=hskey-0123abcd --unattended");

  // Shell characters make the whole argument single-quoted, with each inner quote written as '\''
  // in the POSIX commands and doubled in the Windows command.
  const JoinCommands hostile = h.core->join_commands("srv", "k; rm -rf ~ 'x'");
  EXPECT_EQ(hostile.tailscale_up,
            "tailscale up --login-server=https://hs.example.com:8443 '--authkey=k; rm -rf ~ '\\''x'\\'''");
  EXPECT_TRUE(hostile.linux.ends_with(hostile.tailscale_up));
  EXPECT_NE(hostile.windows.find(" '--authkey=k; rm -rf ~ ''x''' --unattended"), std::string::npos);

  // join_commands throws CoreError for an unknown server; FAIL catches a return.
  try {
    h.core->join_commands("nope", "k");
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Nicht gefunden: Server nope");
  }
}

} // namespace
} // namespace tdw
