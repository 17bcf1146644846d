/*
 * Tests the layer below the client. The read_*_answer functions turn a body into a result holding
 * typed records, or an error whose text ends with a line and column. The to_hs_* functions turn
 * those records into the Hs* values the client returns, judging expiry against a given current
 * time. Missing keys take defaults, while a present key of the wrong type, a duplicate key or
 * trailing text fails. One record cap bounds every list reader.
 */
#include "headscale/answers.h"
#include "headscale/records.h"
#include "support/http_test_server.h"
#include "util.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tdw::headscale {
namespace {

// Wraps the value as a node id. On failure it returns 99, which no row expects, so a failed read
// always fails the row.
std::uint64_t id_of(const std::string& json_value) {
  auto r = read_nodes_answer(R"({"nodes":[{"id":)" + json_value + "}]}");
  EXPECT_TRUE(r.ok()) << json_value << ": " << (r.ok() ? "" : r.error().text());
  return r.ok() ? r.value().at(0).id : 99;
}

TEST(HeadscaleRecords, LenientIds) {
  // Ids are lenient: a JSON number or a string of decimal digits, with an optional leading '+' and
  // leading zeros. Anything else gives 0 rather than an error: a minus sign, spaces, a fraction,
  // an exponent, another JSON type, or a value past the 64-bit maximum.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {R"("17")", 17}, {R"("0017")", 17}, {R"("+5")", 5}, {R"("-5")", 0}, {R"(" 5")", 0}, {R"("5 ")", 0},
      {R"("")", 0}, {R"("+")", 0}, {R"("abc")", 0}, {"5", 5}, {"5.0", 0}, {"1e3", 0}, {"-1", 0},
      {"null", 0}, {"true", 0}, {"[]", 0}, {"{}", 0}, {R"({"a":[1,{"b":null}]})", 0},
      {"18446744073709551615", 18446744073709551615u}, {R"("18446744073709551615")", 18446744073709551615u},
      {R"("18446744073709551616")", 0}, {"18446744073709551616", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(id_of(text), expected) << text;
}

TEST(HeadscaleRecords, ReadsRecordedNodeList) {
  auto r = read_nodes_answer(test::read_test_file("headscale/nodes_v0.26.json"));
  ASSERT_TRUE(r.ok()) << r.error().text();
  const auto& nodes = r.value();
  ASSERT_EQ(nodes.size(), 2u);
  const Node& atlas = nodes[0];
  EXPECT_EQ(atlas.id, 1u);
  EXPECT_EQ(atlas.node_key, "nodekey:7c1e2d3f4a5b6c7d8e9f0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d");
  EXPECT_EQ(atlas.ip_addresses, (std::vector<std::string>{"100.64.0.1", "fd7a:115c:a1e0::1"}));
  ASSERT_TRUE(atlas.user.has_value());
  EXPECT_EQ(atlas.user->name, "ops");
  EXPECT_EQ(atlas.expiry, "0001-01-01T00:00:00Z");
  EXPECT_EQ(atlas.register_method, "REGISTER_METHOD_AUTH_KEY");
  EXPECT_TRUE(atlas.online);
  EXPECT_EQ(atlas.available_routes.size(), 3u);
  // all_tags merges the node's separate tag lists, shown in detail below.
  EXPECT_EQ(atlas.all_tags(), std::vector<std::string>{"tag:server"});
  EXPECT_EQ(nodes[1].given_name, "anna-laptop");
  EXPECT_EQ(nodes[1].user->display_name, "Anna Berg");
  EXPECT_EQ(nodes[1].all_tags(), std::vector<std::string>{"tag:laptop"});
}

TEST(HeadscaleRecords, MissingKeysDefaultAndPresentKeysAreStrict) {
  auto only_id = read_nodes_answer(R"({"nodes":[{"id":"17"}]})");
  ASSERT_TRUE(only_id.ok());
  Node expected;
  expected.id = 17;
  // A node with only an id equals a default Node with that id set.
  EXPECT_EQ(only_id.value().at(0), expected);

  // A null user or lastSeen reads as absent, while an empty object reads as a default User.
  auto user_forms = read_nodes_answer(R"({"nodes":[{"user":null,"lastSeen":null},{"user":{}}]})");
  ASSERT_TRUE(user_forms.ok()) << user_forms.error().text();
  EXPECT_FALSE(user_forms.value()[0].user.has_value());
  EXPECT_FALSE(user_forms.value()[0].last_seen.has_value());
  EXPECT_EQ(user_forms.value()[1].user, User{});

  // Each failure's text names what was expected and where, with the line and column of the
  // offending character.
  const std::pair<const char*, const char*> failing[] = {
      {R"({"nodes":[{"user":"ops"}]})", "invalid type: string \"ops\", expected struct User at line 1 column 23"},
      {R"({"nodes":[{"tags":null}]})", "invalid type: null, expected a sequence at line 1 column 22"},
      {R"({"nodes":[{"online":null}]})", "invalid type: null, expected a boolean at line 1 column 24"},
      {R"({"nodes":[{"id":1,"name":"a","name":"b"}]})", "duplicate field `name` at line 1 column 35"},
      {R"({"nodes":[{"id":1},"x"]})", "invalid type: string \"x\", expected struct Node at line 1 column 22"},
      {R"({"nodes":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"nodes":[]} {})", "trailing characters at line 1 column 14"},
      {"<html>", "expected value at line 1 column 1"},
  };
  for (const auto& [body, error] : failing) {
    auto r = read_nodes_answer(body);
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error().text(), error) << body;
  }
}

TEST(HeadscaleRecords, AllTagsKeepsOrderAndAddsMissing) {
  Node n;
  n.tags = {"a", "a"};
  n.forced_tags = {"a", "b", "b"};
  n.valid_tags = {"c", "b"};
  // Worked merge: tags are kept as they are, duplicates included. Forced then valid tags are
  // appended only if not yet present, each once, so b comes in once and c after it.
  EXPECT_EQ(n.all_tags(), (std::vector<std::string>{"a", "a", "b", "c"}));
}

TEST(HeadscaleRecords, PreAuthKeyConversion) {
  const Time now = *util::parse_time("2025-01-05T00:00:00Z");

  // Servers up to v0.25 name the user by a string.
  auto old = read_preauth_keys_answer(test::read_test_file("headscale/preauthkeys_v0.25.json"));
  ASSERT_TRUE(old.ok()) << old.error().text();
  // The old string form of the user fills the name but no user id.
  HsPreAuthKey used = to_hs_preauth_key(old.value()[0], now);
  EXPECT_EQ(used.user, "ops");
  EXPECT_FALSE(used.user_id.has_value());
  EXPECT_TRUE(used.used);
  EXPECT_TRUE(used.expired);
  EXPECT_EQ(used.created, util::parse_time("2024-03-31T10:00:00Z"));

  auto current = read_preauth_keys_answer(test::read_test_file("headscale/preauthkeys_v0.26.json"));
  ASSERT_TRUE(current.ok()) << current.error().text();
  HsPreAuthKey web = to_hs_preauth_key(current.value()[0], now);
  EXPECT_EQ(web.user, "Anna Berg"); // empty name: the display name
  EXPECT_EQ(web.user_id, 2u);
  EXPECT_FALSE(web.expired);
  EXPECT_EQ(web.acl_tags, std::vector<std::string>{"tag:web"});
  HsPreAuthKey ci = to_hs_preauth_key(current.value()[1], now);
  EXPECT_FALSE(ci.user.has_value());
  EXPECT_FALSE(ci.user_id.has_value());

  PreAuthKey blank;
  blank.user = User{};
  blank.expiration = "0001-01-01T00:00:00Z";
  // A present but empty user gives an empty name and id 0 rather than absent values. The zero
  // timestamp means no expiration and so not expired.
  HsPreAuthKey b = to_hs_preauth_key(blank, now);
  EXPECT_EQ(b.user, std::string());
  EXPECT_EQ(b.user_id, 0u);
  EXPECT_FALSE(b.expiration.has_value());
  EXPECT_FALSE(b.expired);

  PreAuthKey edge;
  edge.expiration = util::to_rfc3339(now);
  // An expiration equal to now already counts as expired, while an unreadable one counts as not
  // expired.
  EXPECT_TRUE(to_hs_preauth_key(edge, now).expired);
  edge.expiration = "not a time";
  EXPECT_FALSE(to_hs_preauth_key(edge, now).expired);
}

TEST(HeadscaleRecords, ApiKeyConversion) {
  const std::pair<const char*, const char*> prefixes[] = {
      {"abc-***", "abc"}, {"abc-***-***", "abc"}, {"abc-**", "abc-**"}, {"abc***", "abc***"}, {"-***", ""}};
  for (const auto& [in, out] : prefixes) {
    ApiKey k;
    k.prefix = in;
    EXPECT_EQ(to_hs_api_key(k, 0).prefix, out) << in;
  }
  auto keys = read_api_keys_answer(test::read_test_file("headscale/apikeys.json"));
  ASSERT_TRUE(keys.ok()) << keys.error().text();
  const Time now = *util::parse_time("2025-01-05T00:00:00Z");
  HsApiKey first = to_hs_api_key(keys.value()[0], now);
  EXPECT_EQ(first.prefix, "Xr7bN2kQ");
  EXPECT_TRUE(first.expired);
  EXPECT_EQ(first.last_seen, util::parse_time("2024-05-31T23:59:00Z"));
  HsApiKey second = to_hs_api_key(keys.value()[1], now);
  EXPECT_EQ(second.prefix, "hskey-api-Pq9sLm4T");
  EXPECT_FALSE(second.last_seen.has_value());
}

TEST(HeadscaleAnswers, WrapperKeys) {
  EXPECT_TRUE(read_users_answer("{}").value().empty());
  EXPECT_EQ(read_user_answer("{}").value(), User{});
  EXPECT_EQ(read_api_key_answer("{}").value(), "");
  EXPECT_FALSE(read_register_answer(R"({"node":null})").value().has_value());
  ASSERT_TRUE(read_register_answer(test::read_test_file("headscale/register.json")).ok());
  EXPECT_FALSE(read_users_answer(R"({"users":null})").ok());
  // A duplicate wrapper key is an error even when both values are valid.
  EXPECT_EQ(read_users_answer(R"({"users":[],"users":[]})").error().message(), "duplicate field `users`");
  EXPECT_FALSE(read_api_key_answer(R"({"apiKey":7})").ok());
  // A top-level array is accepted in place of the wrapper object, while a bare string is not.
  EXPECT_EQ(read_users_answer("[]").value().size(), 0u);
  EXPECT_EQ(read_users_answer(R"("x")").error().message(), "invalid type: string \"x\", expected struct ListUsersResponse");

  auto policy = read_policy_answer(test::read_test_file("headscale/policy.json"));
  ASSERT_TRUE(policy.ok());
  EXPECT_TRUE(policy.value().policy.starts_with("{\n  \"groups\""));
  EXPECT_FALSE(read_policy_answer(R"({"policy":null})").ok());
  // Any well-formed JSON is accepted where the answer is ignored, but broken JSON still fails.
  EXPECT_TRUE(read_ignored_answer("[1,2,{}]").ok());
  EXPECT_FALSE(read_ignored_answer("[1,2").ok());
}

// "{}" makes a whole record with every field at its default: a hostile server
// could send millions of them in a few megabytes. A list beyond the cap fails
// at its opening bracket, before one record is read.
TEST(HeadscaleAnswers, ListsBeyondTheRecordCapFail) {
  const auto list_of_empty = [](std::size_t count) {
    std::string list = "[{}";
    for (std::size_t i = 1; i < count; ++i) list += ",{}";
    return list + "]";
  };
  const std::string too_many = list_of_empty(json::kMaxRecords + 1);
  const auto error_of = [](const auto& result) -> std::optional<std::string> {
    if (result.ok()) return std::nullopt;
    return result.error().text();
  };
  const std::pair<std::string, std::function<std::optional<std::string>(std::string_view)>> readers[] = {
      {"nodes", [&](std::string_view b) { return error_of(read_nodes_answer(b)); }},
      {"users", [&](std::string_view b) { return error_of(read_users_answer(b)); }},
      {"preAuthKeys", [&](std::string_view b) { return error_of(read_preauth_keys_answer(b)); }},
      {"apiKeys", [&](std::string_view b) { return error_of(read_api_keys_answer(b)); }},
  };
  for (const auto& [key, read] : readers) {
    const std::string body = "{\"" + key + "\":" + too_many + "}";
    // The column counts the characters around the key, giving key.size() + 4, or 9 for a
    // five-letter key. The error comes from the list's opening bracket, before any record is read.
    EXPECT_EQ(read(body), "invalid length 100001, expected at most 100000 elements at line 1 column " +
                              std::to_string(key.size() + 4))
        << key;
  }
  // Exactly kMaxRecords entries still read, so the cap is inclusive.
  const auto at_cap = read_users_answer(R"({"users":)" + list_of_empty(json::kMaxRecords) + "}");
  ASSERT_TRUE(at_cap.ok()) << at_cap.error().text();
  EXPECT_EQ(at_cap.value().size(), json::kMaxRecords);
}

} // namespace
} // namespace tdw::headscale
