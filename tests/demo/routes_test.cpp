/*
 * Drives the demo HTTP server's admin routes over loopback and checks the JSON they answer. SetUp
 * starts a fresh server for each test and records the start time. The call, get and post helpers
 * require reason phrase "OK" on every reply, and get and post also require status 200. Tests read
 * the initial users, keys and policy, then create, expire, delete and rename entries and read the
 * lists again to see the change. Timestamps are checked against the window from server start to
 * now, shifted by the offset each entry is expected to have.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <string>

#include "demo/server.h"
#include "runtime.h"
#include "support/loopback_http.h"
#include "util.h"

namespace tdw::demo {
namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using testing::HttpReply;

// Each test talks to a server of its own, so that it starts from the initial state.
class DemoRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the server starts, so every timestamp the server writes lies at or after it.
    started_ = util::now();
    // Demo::start returns a base URL; port_of takes the port from it that all helpers connect to.
    port_ = testing::port_of(Demo::start(rt()));
  }

  HttpReply call(http::verb method, std::string_view target, std::string_view body = {}) {
    HttpReply reply = testing::http_call(port_, method, target, body);
    // Every reply, error statuses included, must carry reason phrase OK; PolicyCheckAndReplace
    // relies on this for its 400 replies.
    EXPECT_EQ(reply.reason, "OK");
    return reply;
  }
  json::value get(std::string_view target) {
    const HttpReply reply = call(http::verb::get, target);
    EXPECT_EQ(reply.status, 200u) << target;
    return reply.json;
  }
  json::value post(std::string_view target, std::string_view body = {}) {
    const HttpReply reply = call(http::verb::post, target, body);
    EXPECT_EQ(reply.status, 200u) << target;
    return reply.json;
  }
  // Linear search of a JSON array by string id; nullptr if absent. The pointer stays valid only
  // while list lives.
  const json::object* find(const json::value& list, std::string_view id) {
    for (const json::value& entry : list.as_array())
      if (entry.at("id") == json::value(id)) return &entry.as_object();
    return nullptr;
  }
  static Time time_of(const json::value& text) {
    // Unparsable or missing-format text becomes -1, far below any window near the present, so the
    // bounds check fails instead of throwing.
    return util::parse_time(std::string_view(text.as_string())).value_or(-1);
  }
  // Between the server's start and now, however slowly the machine runs.
  void expect_about_now(const json::value& text, Time offset = 0) const {
    // Read after the reply arrived, so the upper bound covers any time the server wrote. offset
    // shifts both bounds: -86400 expects a time one day before.
    const Time now = util::now();
    EXPECT_GE(time_of(text), started_ + offset) << text;
    EXPECT_LE(time_of(text), now + offset) << text;
  }

  Time started_ = 0;
  std::uint16_t port_ = 0;
};

// The empty object that routes answer when they acknowledge a change or do not know the request.
const json::value kEmpty = json::object{};

TEST_F(DemoRoutes, FixedAnswers) {
  EXPECT_EQ(get("/health"), json::parse(R"({"status":"pass"})"));
  EXPECT_EQ(get("/version"), json::parse(R"({"version":"v0.29.3"})"));
  // Registration ignores its body, even text that is not JSON, and always answers the same node;
  // the raw body is compared byte for byte.
  const HttpReply reply = call(http::verb::post, "/api/v1/auth/register", "not json");
  EXPECT_EQ(reply.body, R"({"node":{"givenName":"neuer-pc","id":"99","name":"neuer-pc"}})");
}

TEST_F(DemoRoutes, InitialUsersAndKeys) {
  const json::value users = get("/api/v1/user").at("users");
  ASSERT_EQ(users.as_array().size(), 4u);
  const char* names[] = {"technik", "praxis-am-park", "kanzlei-am-markt", "autohaus-am-ring"};
  // Creation ages in days, one per user in listing order.
  const Time ages[] = {420, 310, 250, 120};
  for (std::size_t i = 0; i < 4; ++i) {
    const json::value& u = users.as_array()[i];
    EXPECT_EQ(u.at("id"), json::value(std::to_string(i + 1)));
    EXPECT_EQ(u.at("name"), json::value(names[i]));
    // Days to seconds and into the past: 420 days gives an offset of -36,288,000 s.
    expect_about_now(u.at("createdAt"), -ages[i] * 86400);
    // Exactly five fields per user, so no further field may appear.
    EXPECT_EQ(u.as_object().size(), 5u);
  }
  EXPECT_EQ(users.as_array()[2].at("displayName"), json::value("Kanzlei am Markt"));
  EXPECT_TRUE(std::string_view(users.as_array()[0].at("email").as_string()).ends_with(".com"));

  const json::value keys = get("/api/v1/preauthkey").at("preAuthKeys");
  ASSERT_EQ(keys.as_array().size(), 3u);
  // length counts the whole key text, prefix included; user is either null for a key without owner
  // or a full copy of the owning user's object; times are in seconds relative to now.
  const struct {
    const char* id;
    std::size_t length;
    json::value user;
    bool reusable, used;
    Time expires_in, created_ago;
  } expected[] = {
      {"7", 41, nullptr, true, true, 6 * 86400, 86400},
      {"8", 39, users.as_array()[2], false, false, 20 * 3600, 4 * 3600},
      {"5", 40, users.as_array()[1], false, true, -30 * 86400, 31 * 86400},
  };
  // Keys are listed in the order 7, 8, 5, not by id.
  for (std::size_t i = 0; i < 3; ++i) {
    const json::value& k = keys.as_array()[i];
    const auto& e = expected[i];
    EXPECT_EQ(k.at("id"), json::value(e.id));
    const std::string_view text = k.at("key").as_string();
    EXPECT_EQ(text.size(), e.length) << text;
    EXPECT_TRUE(text.starts_with("hskey-auth-")) << text;
    // Key text holds only ASCII letters, digits and hyphens.
    EXPECT_EQ(text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-"),
              std::string_view::npos);
    EXPECT_EQ(k.at("user"), e.user);
    EXPECT_EQ(k.at("reusable"), json::value(e.reusable));
    EXPECT_EQ(k.at("ephemeral"), json::value(false));
    EXPECT_EQ(k.at("used"), json::value(e.used));
    // expires_in is added to both bounds; key 5 has -30 days, so its expiration already lies in
    // the past.
    expect_about_now(k.at("expiration"), e.expires_in);
    expect_about_now(k.at("createdAt"), -e.created_ago);
  }
  EXPECT_EQ(keys.as_array()[0].at("aclTags"), json::parse(R"(["tag:kasse"])"));

  // API keys are listed only by a masked prefix of 22 characters ending in -***.
  const json::value api = get("/api/v1/apikey").at("apiKeys");
  ASSERT_EQ(api.as_array().size(), 2u);
  for (const json::value& k : api.as_array()) {
    const std::string_view prefix = k.at("prefix").as_string();
    EXPECT_EQ(prefix.size(), 22u);
    EXPECT_TRUE(prefix.starts_with("hskey-api-") && prefix.ends_with("-***")) << prefix;
  }
  // The first key was last seen 40 seconds before; the second expired ten days before.
  expect_about_now(api.as_array()[0].at("lastSeen"), -40);
  expect_about_now(api.as_array()[1].at("expiration"), -10 * 86400);
}

TEST_F(DemoRoutes, InitialPolicy) {
  const json::value answer = get("/api/v1/policy");
  // 259,200 s is three days.
  expect_about_now(answer.at("updatedAt"), -259200);
  const std::string policy(answer.at("policy").as_string());
  EXPECT_TRUE(policy.starts_with("// Tidewell Demo – ACL-Policy\n"));
  // 24 newline characters in all, the last after the closing brace.
  EXPECT_EQ(std::count(policy.begin(), policy.end(), '\n'), 24);
  EXPECT_TRUE(policy.ends_with("}\n"));
  EXPECT_NE(policy.find("    \"tag:kasse\":  [\"group:technik\"],\n"), std::string::npos);
  EXPECT_NE(policy.find("    \"tag:iot\":    [\"group:technik\"],\n"), std::string::npos);
  // Without its comment lines it is the JSON object the comments describe.
  std::string plain;
  // Each pass consumes one newline-terminated line; because the text ends in a newline, the last
  // pass sets start to the text's size and ends the loop. Lines whose first non-space characters
  // are // are dropped, blank lines are kept.
  for (std::size_t start = 0; start < policy.size();) {
    const std::size_t end = policy.find('\n', start);
    const std::string line = policy.substr(start, end - start);
    const std::size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos || line.compare(text, 2, "//") != 0) plain += line + "\n";
    start = end + 1;
  }
  const json::value parsed = json::parse(plain);
  std::vector<std::string> keys;
  // boost::json::object keeps insertion order, so this checks the order of the top-level keys in
  // the text.
  for (const auto& member : parsed.as_object()) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"groups", "tagOwners", "acls", "autoApprovers"}));
  EXPECT_EQ(parsed.at("acls").as_array()[2],
            json::parse(R"({"action":"accept","src":["tag:kasse"],"dst":["tag:server:22,443"]})"));
  EXPECT_EQ(parsed.at("autoApprovers"),
            json::parse(R"({"routes":{"192.168.10.0/24":["tag:router"]},"exitNode":["tag:router"]})"));
  // The server's own check accepts it.
  EXPECT_EQ(post("/api/v1/policy/check", json::serialize(json::object{{"policy", policy}})), kEmpty);
}

// One counter numbers users, pre-auth keys and API keys together: the three creations get 101, 102
// and 103 in that order.
TEST_F(DemoRoutes, IdsAreSharedAcrossUsersAndKeys) {
  // An empty body still creates a user, with name neu and empty display name and email.
  const HttpReply user = call(http::verb::post, "/api/v1/user", "");
  EXPECT_EQ(user.status, 200u);
  // Compact, with keys in ascending byte order.
  const std::string created = user.json.at("user").at("createdAt").as_string().c_str();
  EXPECT_EQ(user.body, R"({"user":{"createdAt":")" + created +
                           R"(","displayName":"","email":"","id":"101","name":"neu"}})");
  expect_about_now(json::value(created));
  const json::value users = get("/api/v1/user").at("users");
  // A new user is appended at the end of the list.
  EXPECT_EQ(users.as_array().back(), user.json.at("user"));

  const json::value key = post("/api/v1/preauthkey", "{}").at("preAuthKey");
  EXPECT_EQ(key.at("id"), json::value("102"));
  const std::string_view text = key.at("key").as_string();
  // 39 characters, with the id 102 somewhere in the key text.
  EXPECT_EQ(text.size(), 39u);
  EXPECT_TRUE(text.starts_with("hskey-auth-")) << text;
  EXPECT_NE(text.find("102"), std::string_view::npos);

  // Only this answer holds the full secret; later listings show just its masked prefix.
  const json::value api = post("/api/v1/apikey", R"({"expiration":"2030-01-01T00:00:00Z"})");
  const std::string_view full = api.at("apiKey").as_string();
  EXPECT_EQ(full.size(), 42u);
  const json::value stored = get("/api/v1/apikey").at("apiKeys").as_array()[0];
  EXPECT_EQ(stored.at("id"), json::value("103"));
  EXPECT_EQ(stored.at("expiration"), json::value("2030-01-01T00:00:00Z"));
  expect_about_now(stored.at("createdAt"));
  // A key never seen has no lastSeen field at all, not a null one.
  EXPECT_FALSE(stored.as_object().contains("lastSeen"));
  const std::string_view prefix = stored.at("prefix").as_string();
  ASSERT_TRUE(prefix.ends_with("-***")) << prefix;
  // Dropping the 4-character mask from the 21-character prefix leaves 17 characters that must
  // begin the 42-character full key.
  EXPECT_TRUE(full.starts_with(prefix.substr(0, prefix.size() - 4))) << full;
  EXPECT_EQ(prefix.size(), 21u);
  EXPECT_EQ(full.find("-***"), std::string_view::npos);
}

TEST_F(DemoRoutes, CreateUserFieldsAndDefaults) {
  const json::value u =
      post("/api/v1/user", R"({"name":"neu-kunde","displayName":"Neu","email":"a@example.org"})")
          .at("user");
  EXPECT_EQ(u.at("name"), json::value("neu-kunde"));
  EXPECT_EQ(u.at("displayName"), json::value("Neu"));
  EXPECT_EQ(u.at("email"), json::value("a@example.org"));
  // A mistyped name and a null display name fall back to neu and the empty string.
  const json::value wrong = post("/api/v1/user", R"({"name":5,"displayName":null})").at("user");
  EXPECT_EQ(wrong.at("name"), json::value("neu"));
  EXPECT_EQ(wrong.at("displayName"), json::value(""));
}

// A body is read as the JSON value it is, however deeply it nests.
TEST_F(DemoRoutes, DeeplyNestedBodiesAreReadAsThemselves) {
  // 33 and 200,000 levels of nested arrays in a field the route does not use; at both depths the
  // request is still handled and the name comes through.
  for (const std::size_t depth : {33, 200'000}) {
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const json::value u =
        post("/api/v1/user", R"({"extra":)" + nested + R"(,"name":"tief"})").at("user");
    EXPECT_EQ(u.at("name"), json::value("tief")) << depth;
  }
}

// The user field names the owner by string id; the answer embeds that user's whole object.
TEST_F(DemoRoutes, CreatePreAuthKeyOwnerAndDefaults) {
  const json::value full = post("/api/v1/preauthkey", R"({"user":"3","reusable":true,"ephemeral":true,
      "expiration":"2030-01-01T00:00:00Z","aclTags":["tag:web"]})").at("preAuthKey");
  const json::value users = get("/api/v1/user").at("users");
  ASSERT_NE(find(users, "3"), nullptr);
  EXPECT_EQ(full.at("user"), json::value(*find(users, "3")));
  EXPECT_EQ(full.at("reusable"), json::value(true));
  EXPECT_EQ(full.at("ephemeral"), json::value(true));
  EXPECT_EQ(full.at("used"), json::value(false));
  EXPECT_EQ(full.at("expiration"), json::value("2030-01-01T00:00:00Z"));
  EXPECT_EQ(full.at("aclTags"), json::parse(R"(["tag:web"])"));
  expect_about_now(full.at("createdAt"));
  // A new key is listed first and matches the creation answer exactly.
  EXPECT_EQ(get("/api/v1/preauthkey").at("preAuthKeys").as_array()[0], full);

  // Missing or mistyped fields take defaults the client can read, never null.
  for (const char* body :
       {"", "{}", R"({"user":3})",
        R"({"user":null,"reusable":null,"ephemeral":"yes","expiration":5,"aclTags":[1]})"}) {
    const json::value key = post("/api/v1/preauthkey", body).at("preAuthKey");
    // A numeric user id is not a string id, so the key stays without owner.
    EXPECT_EQ(key.at("user"), json::value(nullptr)) << body;
    EXPECT_EQ(key.at("reusable"), json::value(false)) << body;
    EXPECT_EQ(key.at("ephemeral"), json::value(false)) << body;
    EXPECT_EQ(key.at("aclTags"), json::array{}) << body;
    // The expiration field is still a string, just one that parse_time rejects.
    EXPECT_EQ(util::parse_time(std::string_view(key.at("expiration").as_string())), std::nullopt)
        << body;
  }
}

TEST_F(DemoRoutes, DeleteAndExpire) {
  const auto key_ids = [&] {
    std::vector<std::string> ids;
    const json::value keys = get("/api/v1/preauthkey").at("preAuthKeys");
    for (const json::value& k : keys.as_array()) ids.emplace_back(k.at("id").as_string());
    return ids;
  };
  // An extra query parameter, another parameter name, no query and an empty id each answer the
  // empty object and leave all three keys in place.
  for (const char* target : {"/api/v1/preauthkey?id=8&x=1", "/api/v1/preauthkey?key=8",
                             "/api/v1/preauthkey", "/api/v1/preauthkey?id="}) {
    EXPECT_EQ(call(http::verb::delete_, target).json, kEmpty);
    EXPECT_EQ(key_ids(), (std::vector<std::string>{"7", "8", "5"})) << target;
  }
  // Only the query id=8 alone removes key 8.
  EXPECT_EQ(call(http::verb::delete_, "/api/v1/preauthkey?id=8").json, kEmpty);
  EXPECT_EQ(key_ids(), (std::vector<std::string>{"7", "5"}));

  EXPECT_EQ(post("/api/v1/preauthkey/expire", R"({"id":"7"})"), kEmpty);
  const json::value keys = get("/api/v1/preauthkey").at("preAuthKeys");
  // The window shifted back by one second: the expiration written is at least a second before the
  // reading, so the key counts as expired at once.
  expect_about_now(find(keys, "7")->at("expiration"), -1);

  const json::value before = get("/api/v1/apikey");
  // A numeric id, a prefix, an empty body and a null id are all ignored; only a string id expires
  // an API key.
  for (const char* body : {R"({"id":2})", R"({"prefix":"hskey-api-"})", "", R"({"id":null})"})
    EXPECT_EQ(post("/api/v1/apikey/expire", body), kEmpty) << body;
  EXPECT_EQ(get("/api/v1/apikey"), before);
  EXPECT_EQ(post("/api/v1/apikey/expire", R"({"id":"2"})"), kEmpty);
  const json::value api_keys = get("/api/v1/apikey").at("apiKeys");
  expect_about_now(find(api_keys, "2")->at("expiration"), -1);

  // User deletion takes the id from the path.
  EXPECT_EQ(call(http::verb::delete_, "/api/v1/user/2").json, kEmpty);
  const json::value users = get("/api/v1/user").at("users");
  EXPECT_EQ(users.as_array().size(), 3u);
  EXPECT_EQ(find(users, "2"), nullptr);
}

TEST_F(DemoRoutes, RenameUser) {
  const struct {
    const char* segment;
    const char* name;
  } cases[] = {{"Kanzlei%20Nord", "Kanzlei Nord"}, {"a+b", "a+b"}, {"%FF", ""},
               {"%C3%A4rzte", "\xC3\xA4rzte"}, {"50%", "50%"}, {"%zz", "%zz"}};
  for (const auto& c : cases) {
    EXPECT_EQ(post(std::string("/api/v1/user/3/rename/") + c.segment), kEmpty);
    const json::value users = get("/api/v1/user").at("users");
    EXPECT_EQ(find(users, "3")->at("name"), json::value(c.name)) << c.segment;
  }
  // Copies inside pre-auth keys keep the old name.
  const json::value keys = get("/api/v1/preauthkey").at("preAuthKeys");
  EXPECT_EQ(find(keys, "8")->at("user").at("name"), json::value("kanzlei-am-markt"));
}

TEST_F(DemoRoutes, PolicyCheckAndReplace) {
  const json::value original = get("/api/v1/policy");
  // The single error every invalid policy gets, from both storing and checking.
  const json::value invalid = json::parse(R"({"code":3,"message":"parsing policy: unbalanced braces"})");
  // Unbalanced braces, blank text, a non-string policy, an empty body and an extra closing brace
  // are all rejected.
  for (const char* body : {R"({"policy":"{"})", R"({"policy":"   "})", R"({"policy":5})", "",
                           R"({"policy":"{}}"})"}) {
    for (const std::string_view target : {"/api/v1/policy", "/api/v1/policy/check"}) {
      // PUT stores the policy; POST on /check only validates it.
      const HttpReply reply = call(target.ends_with("check") ? http::verb::post : http::verb::put,
                                   target, body);
      EXPECT_EQ(reply.status, 400u) << body;
      EXPECT_EQ(reply.json, invalid);
    }
  }
  EXPECT_EQ(get("/api/v1/policy"), original);

  // A successful check leaves the stored policy untouched.
  EXPECT_EQ(post("/api/v1/policy/check", R"({"policy":"{}"})"), kEmpty);
  EXPECT_EQ(get("/api/v1/policy"), original);

  // Stored text is kept verbatim, surrounding spaces and newline included, and the answer is what
  // the next read returns.
  const HttpReply stored = call(http::verb::put, "/api/v1/policy", R"({"policy":" {\n} "})");
  EXPECT_EQ(stored.status, 200u);
  EXPECT_EQ(stored.json.at("policy"), json::value(" {\n} "));
  expect_about_now(stored.json.at("updatedAt"));
  EXPECT_EQ(get("/api/v1/policy"), stored.json);
}

TEST_F(DemoRoutes, PathsAndUnknownRoutes) {
  // Leading and trailing slashes are collapsed and the query is ignored, so these still reach the
  // user list.
  EXPECT_EQ(get("/api/v1/user/").at("users").as_array().size(), 4u);
  EXPECT_EQ(get("//api/v1/user//").at("users").as_array().size(), 4u);
  EXPECT_EQ(get("/api/v1/user?name=x").at("users").as_array().size(), 4u);
  // A user id path, other letter case, an inner double slash and unknown paths all answer the
  // empty object with 200.
  for (const char* target : {"/api/v1/user/1", "/API/v1/user", "/api/v1//user", "/", "/nothing"})
    EXPECT_EQ(get(target), kEmpty) << target;
  const json::value before = get("/api/v1/node");
  // Node changes answer the empty object, and the later comparison shows the node list is
  // unchanged.
  for (const char* target : {"/api/v1/node/3/expire", "/api/v1/node/3/rename/x",
                             "/api/v1/node/3/tags", "/api/v1/node/register?user=a&key=b"})
    EXPECT_EQ(post(target, R"({"tags":["tag:x"]})"), kEmpty) << target;
  EXPECT_EQ(call(http::verb::delete_, "/api/v1/node/3").json, kEmpty);
  EXPECT_EQ(call(http::verb::patch, "/api/v1/user").json, kEmpty);
  EXPECT_EQ(get("/api/v1/node"), before);
  EXPECT_EQ(get("/api/v1/user").at("users").as_array().size(), 4u);
}

TEST_F(DemoRoutes, NodesOfTheCustomerServer) {
  // 15 nodes, listed from id 3, each with just id, givenName, name and online; id 31 is not among
  // them.
  const json::value nodes = get("/api/v1/node").at("nodes");
  ASSERT_EQ(nodes.as_array().size(), 15u);
  EXPECT_EQ(nodes.as_array()[0],
            json::parse(R"({"id":"3","givenName":"praxis-empfang","name":"praxis-empfang",)"
                        R"("online":true})"));
  const json::object* kasse = find(nodes, "14");
  ASSERT_NE(kasse, nullptr);
  EXPECT_EQ(kasse->at("givenName"), json::value("kasse-04"));
  EXPECT_EQ(kasse->at("online"), json::value(false));
  EXPECT_EQ(find(nodes, "31"), nullptr);
}

} // namespace
} // namespace tdw::demo
