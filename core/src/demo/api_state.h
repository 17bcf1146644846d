#pragma once

// The fake Headscale server's in-memory state (users, pre-auth keys, API keys,
// the ACL policy) and the routes that answer the core's Headscale client from
// it. Entries are kept as the JSON objects that are answered.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "models.h"

namespace tdw::demo {

struct Answer {
  std::uint16_t status = 200;
  boost::json::value body;
};

class ApiState {
 public:
  // The initial contents, with times relative to now.
  ApiState();

  // Answers one request. `target` is the path with its optional query as
  // received; a body that is not one JSON value counts as null. Never fails:
  // unknown routes answer 200 with {}, only an invalid policy answers 400.
  // Not thread-safe: the server calls it under its own mutex.
  Answer handle(std::string_view method, std::string_view target, std::string_view body);

 private:
  Answer create_user(const boost::json::value& body);
  Answer create_preauth_key(const boost::json::value& body);
  Answer create_api_key(const boost::json::value& body);
  Answer check_policy(const boost::json::value& body, bool store);
  void rename_user(std::string_view id, std::string_view encoded_name);
  std::string next_id();

  boost::json::array users_;
  boost::json::array preauth_keys_; // newest first
  boost::json::array api_keys_;     // newest first
  std::string policy_;
  Time policy_updated_ = 0;
  std::uint64_t next_id_ = 100; // the last id handed out
};

// A user object aged `age_days` days.
boost::json::object user(std::uint64_t id, std::string_view name, std::string_view display_name,
                         std::string_view email, std::int64_t age_days);

// The nodes of the demonstration server "kunden".
boost::json::array demo_nodes();

} // namespace tdw::demo
