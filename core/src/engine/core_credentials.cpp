// Device metadata and stored credentials. Passwords live only in the
// keychain; the configuration's credential index names them.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>

#include "demo/data.h"
#include "engine/blocking.h"
#include "engine/core.h"
#include "engine/server_keys.h"
#include "keychain/account.h"
#include "keychain/credential.h"
#include "util.h"

namespace tdw {
namespace {

namespace net = boost::asio;

// The metadata the user sees for the device: what is stored for it, else
// (in demo mode) the demonstration device's own, else the default record.
// Every change starts from this, so that changing one field keeps the others.
DeviceMeta visible_meta(const AppConfig& c, const std::string& key, bool demo) {
  if (auto it = c.devices.find(key); it != c.devices.end()) return it->second;
  if (demo) {
    if (auto shown = demo::device_meta(key)) return std::move(*shown);
  }
  return DeviceMeta{};
}

// Shows the metadata at once in the stored snapshot's device of that key.
void show_in_snapshot(Inner& inner, const std::string& key, const DeviceMeta& meta) {
  inner.snapshot.change([&](Snapshot& s) {
    auto it = std::find_if(s.devices.begin(), s.devices.end(), [&](const Device& d) { return d.key == key; });
    if (it == s.devices.end()) return false;
    it->name = meta.alias && !util::is_blank(*meta.alias) ? *meta.alias : it->given_name;
    it->meta = meta;
    return true;
  });
}

net::awaitable<std::optional<ResolvedCredential>> resolve_task(InnerPtr inner, std::string key, ConnectKind kind) {
  Device device = inner->device(key);
  Inner* const state = inner.get();
  auto resolve = [state, device = std::move(device), kind] { return state->resolve_credential(device, kind); };
  co_return co_await engine::run_blocking(std::move(resolve));
}

} // namespace

DeviceMeta Core::device_meta(const std::string& device_key) {
  const bool demo = inner_->demo();
  return inner_->config.read([&](const AppConfig& c) { return visible_meta(c, device_key, demo); });
}

void Core::save_device_meta(const std::string& device_key, const DeviceMeta& meta) {
  inner_->config.write([&](AppConfig& c) { c.devices.insert_or_assign(device_key, meta); });
  inner_->save();
  show_in_snapshot(*inner_, device_key, meta);
}

void Core::set_favorite(const std::string& device_key, bool favorite) {
  // Read and changed under one hold, so that a concurrent change of the
  // device's other metadata is not lost.
  const bool demo = inner_->demo();
  const DeviceMeta meta = inner_->config.write([&](AppConfig& c) {
    DeviceMeta changed = visible_meta(c, device_key, demo);
    changed.favorite = favorite;
    c.devices.insert_or_assign(device_key, changed);
    return changed;
  });
  inner_->save();
  show_in_snapshot(*inner_, device_key, meta);
}

std::optional<Credential> Core::credential(const CredentialScope& scope, ConnectKind kind) {
  const std::string account = keychain::account_for(scope, kind);
  const bool indexed = inner_->config.read([&](const AppConfig& c) { return c.credentials.contains(account); });
  if (!indexed) return std::nullopt;
  return inner_->keychain.get_credential(account);
}

void Core::set_credential(const CredentialScope& scope, ConnectKind kind, const Credential& credential) {
  if (credential.username.empty() && credential.password.empty()) {
    delete_credential(scope, kind);
    return;
  }
  const std::string account = keychain::account_for(scope, kind);
  inner_->keychain.set_raw(account, keychain::encode_credential(credential));
  inner_->config.write([&](AppConfig& c) {
    c.credentials.insert_or_assign(account, CredentialIndexEntry{scope, kind, credential.username});
  });
  inner_->save();
}

void Core::delete_credential(const CredentialScope& scope, ConnectKind kind) {
  const std::string account = keychain::account_for(scope, kind);
  inner_->keychain.remove(account);
  inner_->config.write([&](AppConfig& c) { c.credentials.erase(account); });
  inner_->save();
}

std::vector<CredentialEntry> Core::credential_entries() {
  return inner_->config.read([](const AppConfig& c) {
    std::vector<CredentialEntry> entries;
    for (const auto& [account, entry] : c.credentials) {
      if (engine::is_api_key_account(account)) continue;
      entries.push_back(CredentialEntry{entry.scope, entry.kind, entry.username});
    }
    return entries;
  });
}

CoreService::Task<std::optional<ResolvedCredential>> Core::resolve_credential(std::string device_key,
                                                                             ConnectKind kind) {
  return resolve_task(inner_, std::move(device_key), kind);
}

} // namespace tdw
