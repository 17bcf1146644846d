#pragma once

// Names shared by the server operations: API key accounts, new server ids.

#include <string>
#include <string_view>

namespace tdw::engine {

// The key demo mode sends to its own API server in place of a stored one.
inline constexpr std::string_view kDemoApiKey = "qirv";

// The keychain account (and credential index key) of a server's API key.
inline std::string api_key_account(std::string_view server_id) {
  return "api|" + std::string(server_id);
}

// Whether a credential index key names an API key.
inline bool is_api_key_account(std::string_view account) { return account.starts_with("api|"); }

// A new server id: the first 8 of the 32 lower-case hex digits of a random
// version-4 UUID.
std::string new_server_id();

} // namespace tdw::engine
