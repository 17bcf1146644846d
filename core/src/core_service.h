#pragma once

// CoreService: the engine's surface as the core API calls it, one operation
// per member. The engine implements it; the export layer holds it behind the
// Core handle, and tests substitute a fake.
//
// Synchronous operations run on the caller's thread, return their result and
// throw CoreError; those documented as never failing throw nothing.
//
// Asynchronous operations split in two. Calling the member runs the
// operation's preparation on the calling thread and may throw CoreError right
// there: for every hs_* operation the server lookup and its API key (NotFound
// "Server {}", Api "Für „{}“ ist kein API-Key hinterlegt"), then for
// hs_register_node the registration id (Config "Keine Registrierungs-ID
// erkannt") and for hs_set_tags the tag normalisation. The returned awaitable
// is the task body: the caller spawns it on rt(), where it runs to its end
// even when nobody waits for it any more, and it throws CoreError on failure.
// Members that need no preparation may simply be coroutines. The awaitable may
// refer to the service: callers keep the service alive until it has ended.
// Asynchronous arguments are taken by value so that the task owns them.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models.h"
#include "snapshot_storage.h"

namespace tdw {

class CoreService {
 public:
  template <class T>
  using Task = boost::asio::awaitable<T>;

  virtual ~CoreService() = default;

  // Launcher: opens the connection of `kind` to the device.
  virtual Task<ConnectOutcome> connect(std::string device_key, ConnectKind kind,
                                       std::optional<ConnectOptions> options) = 0;
  // Launcher with kind ssh, no options, copying the SSH key instead.
  virtual Task<ConnectOutcome> copy_ssh_key(std::string device_key) = 0;

  // Stored credential of that scope and kind, or none. Throws Keychain.
  virtual std::optional<Credential> credential(const CredentialScope& scope, ConnectKind kind) = 0;
  // The credential index without passwords. Never fails.
  virtual std::vector<CredentialEntry> credential_entries() = 0;
  // Throws Keychain or Config.
  virtual void delete_credential(const CredentialScope& scope, ConnectKind kind) = 0;
  // Throws Keychain or Config.
  virtual void delete_server(const std::string& id) = 0;
  // Stored metadata of the device, else (in demo mode) the demonstration
  // device's own, else the default record. Never fails.
  virtual DeviceMeta device_meta(const std::string& device_key) = 0;

  virtual Task<std::vector<HsApiKey>> hs_api_keys(std::string server_id) = 0;
  virtual Task<void> hs_approve_routes(std::string server_id, std::uint64_t node_id,
                                       std::vector<std::string> routes) = 0;
  virtual Task<void> hs_check_policy(std::string server_id, std::string policy) = 0;
  // The new key's full text.
  virtual Task<std::string> hs_create_api_key(std::string server_id, std::uint32_t days) = 0;
  virtual Task<HsPreAuthKey> hs_create_preauth_key(std::string server_id,
                                                   NewPreAuthKey request) = 0;
  virtual Task<HsUser> hs_create_user(std::string server_id, std::string name,
                                      std::string display_name, std::string email) = 0;
  virtual Task<void> hs_delete_node(std::string server_id, std::uint64_t node_id) = 0;
  virtual Task<void> hs_delete_preauth_key(std::string server_id, std::uint64_t key_id) = 0;
  virtual Task<void> hs_delete_user(std::string server_id, std::uint64_t user_id) = 0;
  virtual Task<void> hs_disable_expiry(std::string server_id, std::uint64_t node_id) = 0;
  virtual Task<void> hs_expire_api_key(std::string server_id, std::uint64_t key_id,
                                       std::string prefix) = 0;
  virtual Task<void> hs_expire_node(std::string server_id, std::uint64_t node_id) = 0;
  virtual Task<void> hs_expire_preauth_key(std::string server_id, std::uint64_t key_id) = 0;
  virtual Task<HsPolicy> hs_policy(std::string server_id) = 0;
  virtual Task<std::vector<HsPreAuthKey>> hs_preauth_keys(std::string server_id) = 0;
  // The registered node's name.
  virtual Task<std::string> hs_register_node(std::string server_id, std::string user,
                                             std::string auth_input) = 0;
  virtual Task<void> hs_rename_node(std::string server_id, std::uint64_t node_id,
                                    std::string name) = 0;
  virtual Task<void> hs_rename_user(std::string server_id, std::uint64_t user_id,
                                    std::string new_name) = 0;
  virtual Task<HsPolicy> hs_set_policy(std::string server_id, std::string policy) = 0;
  virtual Task<void> hs_set_tags(std::string server_id, std::uint64_t node_id,
                                 std::vector<std::string> tags) = 0;
  virtual Task<std::vector<HsUser>> hs_users(std::string server_id) = 0;

  // Throws NotFound "Server {}".
  virtual JoinCommands join_commands(const std::string& server_id, const std::string& auth_key) = 0;
  virtual Task<std::vector<LocalProfile>> local_profiles() = 0;
  // Throws Config.
  virtual void move_server(const std::string& id, std::uint32_t to_index) = 0;
  virtual Task<PingResult> ping(std::string device_key) = 0;
  virtual Task<std::vector<PortStatus>> probe_device(std::string device_key) = 0;
  // The snapshot the engine keeps afterwards, shared with it (see
  // SharedSnapshot).
  virtual Task<SharedSnapshot> probe_online(std::uint32_t max_age_secs) = 0;
  virtual Task<SharedSnapshot> refresh(bool include_api) = 0;
  virtual Task<std::optional<ResolvedCredential>> resolve_credential(std::string device_key,
                                                                     ConnectKind kind) = 0;
  // Throws Config; the record stays stored in memory when saving fails.
  virtual void save_device_meta(const std::string& device_key, const DeviceMeta& meta) = 0;
  // The stored profile. Throws Config or Keychain.
  virtual ServerProfile save_server(const ServerProfile& server,
                                    const std::optional<std::string>& api_key) = 0;
  // Throws Config; the new settings stay in effect when saving fails.
  virtual void save_settings(const Settings& settings) = 0;
  virtual Task<void> send_file(std::string device_key, std::string path) = 0;
  // The configured profiles with their API key flags. Never fails.
  virtual std::vector<ServerProfile> servers() = 0;
  // Throws Keychain or Config.
  virtual void set_credential(const CredentialScope& scope, ConnectKind kind,
                              const Credential& credential) = 0;
  // Throws Config.
  virtual void set_favorite(const std::string& device_key, bool favorite) = 0;
  virtual Task<void> set_tailscale_running(bool up) = 0;
  // Never fails.
  virtual Settings settings() = 0;
  // The last snapshot, shared with the engine (none before the first
  // refresh): a large tailnet's is written out without a copy. Never fails.
  virtual SharedSnapshot snapshot() = 0;
  // Throws NotFound.
  virtual std::string ssh_command(const std::string& device_key) = 0;
  virtual Task<void> switch_profile(std::string id) = 0;
  virtual Task<ServerTestResult> test_server(std::string url, std::optional<std::string> api_key,
                                             std::optional<std::string> server_id) = 0;
  // The version of this build (kVersion). Never fails.
  virtual std::string version() = 0;
  // Waits while URL openers that a connect reported as opened are still
  // running: throws the Launch error of one that has failed since, and ends
  // once none is left to watch.
  virtual Task<void> watch_launches() = 0;
  // The text as valid UTF-8 without control characters (C0, DEL, C1), as
  // the core cleans names from outside before they reach a terminal. Never
  // fails.
  virtual std::string without_controls(const std::string& text) = 0;
};

// Creates the process's engine (Core::new): keeps the helper path only when
// something exists there, loads or creates the configuration, starts the
// password broker. Throws CoreError (always of kind Config).
std::shared_ptr<CoreService> make_core(std::string config_dir, std::string cache_dir,
                                       std::optional<std::string> helper_path);

} // namespace tdw
