/*
 * Implements the engine state shared by core operations and tasks: configuration reads and writes
 * through its reader-writer lock, API keys and credentials from the keychain, device lookups in
 * the stored snapshot, and the launch::EngineView functions. Each method copies what it needs out
 * of a lock before it does slower work such as keychain access or building a client. Demo mode,
 * set by a demo URL, replaces stored keys, server URLs and connections with demo values.
 */
#include "engine/inner.h"

#include <algorithm>
#include <iterator>

#include "demo/hooks.h"
#include "engine/server_keys.h"
#include "error.h"
#include "keychain/account.h"
#include "tailscale/locate.h"
#include "utf8.h"
#include "util.h"

namespace tdw {

// vnc_findings is given no folder in demo mode or when the cache folder is empty. It reads
// init.cache_dir before cache_dir_ moves it away; this works only because vnc_findings is declared
// before cache_dir_.
Inner::Inner(Init init)
    : config(std::move(init.config)),
      keychain(std::move(init.secret_store)),
      vnc_findings(init.demo_url || init.cache_dir.empty() ? std::nullopt
                                                             : std::optional<std::filesystem::path>(init.cache_dir)),
      config_dir_(std::move(init.config_dir)),
      cache_dir_(std::move(init.cache_dir)),
      helper_path_(std::move(init.helper_path)),
      demo_url_(std::move(init.demo_url)),
      http_(std::move(init.http)),
      launcher_(std::move(init.launcher)) {}

// Reads the configured path on every call, so a changed setting applies to the next call.
std::optional<tailscale::Cli> Inner::cli() const {
  const std::string configured = config.read([](const AppConfig& c) { return c.settings.tailscale_path; });
  if (auto path = tailscale::locate(configured)) return tailscale::Cli(std::move(*path));
  return std::nullopt;
}

void Inner::save() const {
  // The read lock is held while the file is written, so writers wait and the file matches a single
  // state of the configuration.
  config.read([this](const AppConfig& c) { AppConfig::save(c, config_dir_); });
}

Device Inner::device(std::string_view key) const {
  // The snapshot is null before the first refresh, which makes every lookup fail; the match is
  // copied out so the lock is released before throwing.
  auto found = snapshot.read([key](const Snapshot* s) -> std::optional<Device> {
    if (!s) return std::nullopt;
    auto it = std::find_if(s->devices.begin(), s->devices.end(),
                           [key](const Device& d) { return d.key == key; });
    if (it == s->devices.end()) return std::nullopt;
    return *it;
  });
  if (!found) throw CoreError::not_found("Gerät " + std::string(key));
  return std::move(*found);
}

Settings Inner::settings() const {
  return config.read([](const AppConfig& c) { return c.settings; });
}

std::string Inner::ssh_default_user() const {
  return config.read([](const AppConfig& c) { return c.settings.ssh_default_user; });
}

std::vector<ServerProfile> Inner::servers_with_keys() const {
  auto servers = config.read([](const AppConfig& c) { return c.servers; });
  auto index = config.read([](const AppConfig& c) { return c.credentials; });
  for (ServerProfile& server : servers) {
    // In demo mode every profile reports a key.
    server.has_api_key = demo() || index.contains(engine::api_key_account(server.id));
  }
  return servers;
}

std::optional<std::string> Inner::api_key(const std::string& server_id) {
  // Demo mode always answers with the demo key and never touches the keychain.
  if (demo()) return std::string(engine::kDemoApiKey);
  try {
    auto data = keychain.get_raw(engine::api_key_account(server_id));
    // Accepted only when non-empty and valid UTF-8, meaning lossy conversion leaves it unchanged;
    // other bytes count as no key.
    if (data && !data->empty() && util::utf8_lossy(*data) == *data) return data;
  } catch (const CoreError&) {
    // An unreadable key counts as no key.
  }
  return std::nullopt;
}

headscale::Client Inner::api_client(const std::string& server_id) {
  auto profile = config.read([&](const AppConfig& c) -> std::optional<ServerProfile> {
    auto it = std::find_if(c.servers.begin(), c.servers.end(),
                           [&](const ServerProfile& s) { return s.id == server_id; });
    if (it == c.servers.end()) return std::nullopt;
    return *it;
  });
  if (!profile) throw CoreError::not_found("Server " + server_id);
  auto key = api_key(server_id);
  if (!key) throw CoreError::api("Für „" + profile->name + "“ ist kein API-Key hinterlegt");
  // In demo mode the demo URL replaces the profile's URL.
  return headscale::Client(http_, demo_url_.value_or(profile->url), std::move(key));
}

// When two probes share a key, the later one wins. Only open ports are kept, and change is told
// whether any device was touched. The map's views point into `probes` and are used only during
// this call.
void Inner::apply_probes(const std::vector<Probed>& probes) {
  if (probes.empty()) return;
  std::unordered_map<std::string_view, const Probed*> by_key;
  for (const Probed& p : probes) by_key.insert_or_assign(p.key, &p);
  snapshot.change([&](Snapshot& s) {
    bool changed = false;
    for (Device& d : s.devices) {
      auto it = by_key.find(d.key);
      if (it == by_key.end()) continue;
      d.open_ports.clear();
      std::copy_if(it->second->ports.begin(), it->second->ports.end(), std::back_inserter(d.open_ports),
                   [](const PortStatus& p) { return p.open; });
      d.probed_at = it->second->probed_at;
      changed = true;
    }
    return changed;
  });
}

// Candidates go from most to least specific: the device, each tag, the user when it is set, then
// the server default. A device with tags a and b and a user yields five candidates. Accounts
// missing from the index are skipped without asking the keychain.
std::optional<ResolvedCredential> Inner::resolve_credential(const Device& device, ConnectKind kind) const {
  struct Candidate {
    CredentialScope scope;
    std::string source;
  };
  std::vector<Candidate> candidates;
  candidates.push_back({scope::Device{device.key}, "Gerät"});
  for (const std::string& tag : device.tags) {
    candidates.push_back({scope::Tag{device.server_id, tag}, "Tag " + tag});
  }
  if (!device.user.empty()) {
    candidates.push_back({scope::User{device.server_id, device.user}, "Benutzer " + device.user});
  }
  candidates.push_back({scope::Server{device.server_id}, "Server-Standard"});

  const auto index = config.read([](const AppConfig& c) { return c.credentials; });
  for (Candidate& candidate : candidates) {
    const std::string account = keychain::account_for(candidate.scope, kind);
    if (!index.contains(account)) continue;
    try {
      if (auto credential = keychain.get_credential(account)) {
        return ResolvedCredential{std::move(*credential), std::move(candidate.scope),
                                  std::move(candidate.source)};
      }
    } catch (const CoreError&) {
      // A refused item leads on to the next candidate.
    }
  }
  return std::nullopt;
}

std::optional<ConnectOutcome> Inner::demo_connect(const Device& device, ConnectKind kind,
                                                  const Settings& settings) const {
  // Outside demo mode, none tells the caller to connect for real.
  if (!demo()) return std::nullopt;
  return demo::connect(device, kind, settings);
}

} // namespace tdw
