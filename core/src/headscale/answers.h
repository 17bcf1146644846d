#pragma once

// The answer objects around the records (one wrapper key each), each read from
// a whole response body. Unknown keys are skipped; a wrapper key given twice,
// or holding null or a value of another kind, fails the read.

#include "headscale/records.h"
#include "json/read.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::headscale {

struct VersionInfo {
  std::string version;
};

struct PolicyAnswer {
  std::string policy;
  std::optional<std::string> updated_at;
};

json::Result<VersionInfo> read_version_answer(std::string_view body);
json::Result<std::vector<Node>> read_nodes_answer(std::string_view body);          // "nodes"
// The nodes answer's list of nodes, each node still to be read (with
// read_node_into): every check of read_nodes_answer but the nodes' own.
json::Result<std::vector<json::Value>> find_nodes_in_answer(const json::Document& doc);
json::Result<std::vector<User>> read_users_answer(std::string_view body);          // "users"
json::Result<User> read_user_answer(std::string_view body);                        // "user"
json::Result<std::vector<PreAuthKey>> read_preauth_keys_answer(std::string_view body); // "preAuthKeys"
json::Result<PreAuthKey> read_preauth_key_answer(std::string_view body);           // "preAuthKey"
json::Result<std::vector<ApiKey>> read_api_keys_answer(std::string_view body);     // "apiKeys"
json::Result<std::string> read_api_key_answer(std::string_view body);              // "apiKey"
json::Result<std::optional<Node>> read_register_answer(std::string_view body);     // "node", null is none
json::Result<PolicyAnswer> read_policy_answer(std::string_view body);              // "policy", "updatedAt"
// Any JSON value; only its well-formedness is checked.
json::Result<bool> read_ignored_answer(std::string_view body);

} // namespace tdw::headscale
