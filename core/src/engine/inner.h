#pragma once

// Inner: the engine state that every core operation and every engine task
// works on. One per Core, shared by reference count with the tasks that run.
//
// Locks: `config` and `snapshot` are reader-writer locks, the caches plain
// mutexes, the keychain guards itself. A lock is held only to copy or change
// what it guards, never across a wait for the network, a program or the
// keychain, and no two are ever nested. The one longer hold is save(), which
// keeps the configuration's read lock while the file is written.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "askpass/askpass.h"
#include "config/app_config.h"
#include "engine/caches.h"
#include "engine/guarded.h"
#include "engine/snapshot_store.h"
#include "engine/vnc_findings.h"
#include "headscale/client.h"
#include "http/client.h"
#include "keychain/keychain.h"
#include "launch/engine_view.h"
#include "launch/launch_watch.h"
#include "launch/launcher.h"
#include "models.h"
#include "snapshot_storage.h"
#include "tailscale/cli.h"
#include "tailscale/prefs.h"

namespace tdw {

class Inner final : public launch::EngineView {
 public:
  struct Init {
    std::filesystem::path config_dir;
    std::filesystem::path cache_dir;
    std::optional<std::filesystem::path> helper_path;
    std::optional<std::string> demo_url;
    http::ClientPtr http;
    AppConfig config;
    keychain::SecretStorePtr secret_store;
    std::unique_ptr<launch::Launcher> launcher;
  };

  explicit Inner(Init init);

  // Fixed at creation.
  const std::filesystem::path& config_dir() const { return config_dir_; }
  const std::optional<std::string>& demo_url() const { return demo_url_; }
  bool demo() const { return demo_url_.has_value(); }
  const http::ClientPtr& http() const { return http_; }

  // Guarded state.
  engine::SharedGuarded<AppConfig> config;
  mutable keychain::Keychain keychain; // guards itself
  engine::SnapshotStore snapshot; // none before the first refresh
  engine::Guarded<std::map<std::string, ApiCache>> api_cache;
  engine::Guarded<ProbeCache> probe_cache;
  engine::VncFindingStore vnc_findings; // kept in the cache folder, except in demo mode
  engine::Guarded<std::optional<PrefsEntry>> prefs_cache;
  engine::Guarded<std::optional<std::string>> cli_version;

  // The local `tailscale` program for the configured path, none when absent.
  std::optional<tailscale::Cli> cli() const;

  // Writes the configuration to config.json under the read lock. Blocks on
  // the file system: tasks run it through engine::run_blocking.
  void save() const;

  // The configured profiles, each with has_api_key computed from the index.
  std::vector<ServerProfile> servers_with_keys() const;
  // The server's API key from the keychain; none when absent or unusable.
  // Blocks on the keychain.
  std::optional<std::string> api_key(const std::string& server_id);
  // A Headscale client for the server. Throws NotFound "Server {}" or Api
  // when no key is stored. Blocks on the keychain.
  headscale::Client api_client(const std::string& server_id);

  // One device's probe: its open ports and the time.
  struct Probed {
    std::string key;
    std::vector<PortStatus> ports;
    Time probed_at = 0;
  };
  // Writes probes' open ports and times into the stored snapshot's devices.
  void apply_probes(const std::vector<Probed>& probes);

  // launch::EngineView. resolve_credential gives the first credential
  // stored for the device and kind (device, each tag, user, server); it never
  // throws and blocks on the keychain.
  Device device(std::string_view key) const override;
  Settings settings() const override;
  std::string ssh_default_user() const override;
  std::optional<ResolvedCredential> resolve_credential(const Device& device,
                                                       ConnectKind kind) const override;
  std::optional<std::filesystem::path> helper_path() const override { return helper_path_; }
  std::filesystem::path cache_dir() const override { return cache_dir_; }
  askpass::Askpass& askpass() override { return askpass_; }
  std::optional<ConnectOutcome> demo_connect(const Device& device, ConnectKind kind,
                                             const Settings& settings) const override;
  launch::Launcher& launcher() override { return *launcher_; }
  launch::LaunchWatch& launch_watch() override { return launch_watch_; }

 private:
  const std::filesystem::path config_dir_;
  const std::filesystem::path cache_dir_;
  const std::optional<std::filesystem::path> helper_path_;
  const std::optional<std::string> demo_url_;
  const http::ClientPtr http_;
  askpass::Askpass askpass_;
  std::unique_ptr<launch::Launcher> launcher_;
  launch::LaunchWatch launch_watch_;
};

using InnerPtr = std::shared_ptr<Inner>;

} // namespace tdw
