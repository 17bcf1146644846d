// Server profiles with their API keys, and the server test.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>

#include "config/server_url.h"
#include "engine/blocking.h"
#include "engine/core.h"
#include "engine/server_keys.h"
#include "error.h"
#include "util.h"

namespace tdw {
namespace {

namespace net = boost::asio;

// Fixed result for demo mode: reachable and API both reported working, with a node count of 15
// that matches its message, so a demo test makes no network call.
ServerTestResult demo_test_result() {
  return ServerTestResult{true, "v0.29.3", true, 15u, "Verbunden mit Headscale v0.29.3 – 15 Geräte (Demo)"};
}

// Holds the engine state by shared pointer, so it stays alive across every await. A non-blank
// typed key wins; otherwise, when a server id is given, that server's stored key is used;
// otherwise the test runs without a key. The version request shows whether the server is
// reachable, and only with a key does the node list show whether the API answers.
net::awaitable<ServerTestResult> test_server_task(InnerPtr inner, std::string url,
                                                  std::optional<std::string> api_key,
                                                  std::optional<std::string> server_id) {
  if (inner->demo()) co_return demo_test_result();

  std::optional<std::string> key;
  if (api_key && !util::is_blank(*api_key)) {
    // A blank typed key falls through to the stored key instead of being sent.
    key = std::move(api_key);
  } else if (server_id) {
    // A raw pointer is enough here because the coroutine's own InnerPtr keeps the state alive
    // until the blocking read returns.
    Inner* const state = inner.get();
    auto read_key = [state, id = std::move(*server_id)] { return state->api_key(id); };
    // The keychain read blocks, so it runs through run_blocking instead of on the coroutine's
    // thread; a missing or unusable key comes back as none.
    key = co_await engine::run_blocking(std::move(read_key));
  }
  // Taken before the key is moved into the client, which leaves `key` unusable for the test below.
  const bool has_key = key.has_value();
  // The URL is normalized the same way save_server stores it, so a typed URL is tested in its
  // saved form.
  headscale::Client client(inner->http(), config::normalize_url(url), std::move(key));

  ServerTestResult result;
  try {
    std::string version = co_await client.version();
    // An empty version leaves result.version unset, so the messages below leave the version out.
    if (!version.empty()) result.version = std::move(version);
  } catch (const CoreError& e) {
    result.message = e.message();
    // Returns before reachable is set, carrying the error's own message.
    co_return result;
  }
  result.reachable = true;
  // Without a key, only reachability is reported and the node list is not requested.
  if (!has_key) {
    result.message = result.version
                         ? "Server erreichbar (Headscale " + *result.version + "). Ohne API-Key nur lokale Daten."
                         : "Server erreichbar. Ohne API-Key nur lokale Daten.";
    co_return result;
  }
  try {
    const auto nodes = co_await client.nodes();
    result.api_ok = true;
    result.node_count = static_cast<std::uint32_t>(nodes.size());
    result.message = "Verbunden" + (result.version ? " mit Headscale " + *result.version : std::string()) +
                     " – " + std::to_string(nodes.size()) + " Geräte";
  } catch (const CoreError& e) {
    result.api_ok = false;
    result.message = e.message();
  }
  co_return result;
}

} // namespace

std::vector<ServerProfile> Core::servers() { return inner_->servers_with_keys(); }

// Checks the name and URL, normalizes the URLs, stores or removes the API key, then inserts or
// replaces the profile by id and saves. A blank Headplane URL becomes none.
ServerProfile Core::save_server(const ServerProfile& server, const std::optional<std::string>& api_key) {
  if (util::is_blank(server.name)) throw CoreError::config("Bitte einen Namen angeben");
  if (util::is_blank(server.url)) throw CoreError::config("Bitte eine Server-URL angeben");

  ServerProfile profile = server;
  profile.url = config::normalize_url(profile.url);
  if (profile.headplane_url) {
    const std::string_view headplane = util::trim(*profile.headplane_url);
    profile.headplane_url =
        headplane.empty() ? std::nullopt : std::optional<std::string>(config::normalize_url(headplane));
  }
  // A profile with no id or the id "local" is stored as a new server under a fresh id, and the
  // returned profile carries that id.
  if (profile.id.empty() || profile.id == "local") profile.id = engine::new_server_id();
  const std::string account = engine::api_key_account(profile.id);

  // No key argument leaves any stored key as it is; a blank one deletes the key and its index
  // entry; any other stores it and indexes it.
  if (api_key) {
    const std::string_view key = util::trim(*api_key);
    if (key.empty()) {
      inner_->keychain.remove(account);
      inner_->config.write([&](AppConfig& c) { c.credentials.erase(account); });
    } else {
      inner_->keychain.set_raw(account, key);
      inner_->config.write([&](AppConfig& c) {
        c.credentials.insert_or_assign(
            account, CredentialIndexEntry{scope::Server{profile.id}, ConnectKind::Web, "api-key"});
      });
    }
  }

  inner_->config.write([&](AppConfig& c) {
    c.onboarded = true;
    auto it = std::find_if(c.servers.begin(), c.servers.end(),
                           [&](const ServerProfile& s) { return s.id == profile.id; });
    if (it != c.servers.end()) {
      *it = profile;
    } else {
      c.servers.push_back(profile);
    }
  });
  // Cached API data for this server is dropped, since its URL or key may have changed.
  inner_->api_cache.with([&](std::map<std::string, ApiCache>& cache) { cache.erase(profile.id); });
  inner_->save();

  // has_api_key is taken from the credentials index after the write, so it also reflects a key
  // saved earlier.
  profile.has_api_key = inner_->config.read([&](const AppConfig& c) { return c.credentials.contains(account); });
  return profile;
}

// Removes the profile, its key index entry, and every device entry whose key starts with the id
// and "/", even when removing the key from the keychain fails.
void Core::delete_server(const std::string& id) {
  const std::string account = engine::api_key_account(id);
  try {
    inner_->keychain.remove(account);
  } catch (const CoreError&) {
    // The profile goes all the same.
  }
  const std::string prefix = id + "/";
  inner_->config.write([&](AppConfig& c) {
    std::erase_if(c.servers, [&](const ServerProfile& s) { return s.id == id; });
    c.credentials.erase(account);
    std::erase_if(c.devices, [&](const auto& entry) { return entry.first.starts_with(prefix); });
  });
  inner_->api_cache.with([&](std::map<std::string, ApiCache>& cache) { cache.erase(id); });
  inner_->save();
}

// An unknown id changes nothing, though the configuration is still saved. The target index is
// clamped to the list after removal: with three servers, moving one to index 7 puts it last, at
// index 2.
void Core::move_server(const std::string& id, std::uint32_t to_index) {
  inner_->config.write([&](AppConfig& c) {
    auto it = std::find_if(c.servers.begin(), c.servers.end(), [&](const ServerProfile& s) { return s.id == id; });
    if (it == c.servers.end()) return;
    ServerProfile moved = std::move(*it);
    c.servers.erase(it);
    const auto at = std::min<std::size_t>(to_index, c.servers.size());
    c.servers.insert(c.servers.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  });
  inner_->save();
}

CoreService::Task<ServerTestResult> Core::test_server(std::string url, std::optional<std::string> api_key,
                                                      std::optional<std::string> server_id) {
  return test_server_task(inner_, std::move(url), std::move(api_key), std::move(server_id));
}

} // namespace tdw
