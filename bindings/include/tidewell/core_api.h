#pragma once

// The 52 operations of the core object, as the user interface calls them.
// Core (core.h) implements them over the core's C interface; a stand-in can
// implement them for tests of the user interface.
//
// Synchronous operations run on the calling thread. Those marked "throws"
// fail with CoreError, or BoundaryFault when the interface contract is
// broken; the others never fail (a failure the core reports anyway stops the
// process).
//
// Asynchronous operations return at once and never block a thread while the
// core works. Their outcome arrives exactly once: `done` is called with a
// Result inside a job handed to `on`. Every asynchronous operation can fail
// (CoreError or BoundaryFault in the Result). A started operation cannot be
// cancelled; its outcome is delivered even when nobody waits for it any more.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/records.h"
#include "tidewell/result.h"

namespace tdw::bindings {

class CoreApi {
 public:
  virtual ~CoreApi() = default;

  // Starts the connection of `kind`; a given options.url replaces the
  // device's own web address ("{host}", "{ip}", "{name}" are filled in).
  virtual void connect(const std::string& device_key, ConnectKind kind,
                       const std::optional<ConnectOptions>& options, Executor on,
                       Completion<ConnectOutcome> done) = 0;
  // Starts installing the user's SSH key on the device in the terminal application.
  virtual void copy_ssh_key(const std::string& device_key, Executor on,
                            Completion<ConnectOutcome> done) = 0;
  // The stored credential of that scope and kind, or none. Throws.
  virtual std::optional<Credential> credential(const CredentialScope& scope, ConnectKind kind) = 0;
  // The credential index, without passwords.
  virtual std::vector<CredentialEntry> credential_entries() = 0;
  // Throws.
  virtual void delete_credential(const CredentialScope& scope, ConnectKind kind) = 0;
  // Throws.
  virtual void delete_server(const std::string& id) = 0;
  // The metadata the device shows: the stored record, in demo mode else the
  // demonstration device's own, else the default record.
  virtual DeviceMeta device_meta(const std::string& device_key) = 0;

  virtual void hs_api_keys(const std::string& server_id, Executor on,
                           Completion<std::vector<HsApiKey>> done) = 0;
  virtual void hs_approve_routes(const std::string& server_id, std::uint64_t node_id,
                                 const std::vector<std::string>& routes, Executor on,
                                 Completion<void> done) = 0;
  virtual void hs_check_policy(const std::string& server_id, const std::string& policy,
                               Executor on, Completion<void> done) = 0;
  // Gives the new key's full text.
  virtual void hs_create_api_key(const std::string& server_id, std::uint32_t days, Executor on,
                                 Completion<std::string> done) = 0;
  virtual void hs_create_preauth_key(const std::string& server_id, const NewPreAuthKey& request,
                                     Executor on, Completion<HsPreAuthKey> done) = 0;
  virtual void hs_create_user(const std::string& server_id, const std::string& name,
                              const std::string& display_name, const std::string& email,
                              Executor on, Completion<HsUser> done) = 0;
  virtual void hs_delete_node(const std::string& server_id, std::uint64_t node_id, Executor on,
                              Completion<void> done) = 0;
  virtual void hs_delete_preauth_key(const std::string& server_id, std::uint64_t key_id,
                                     Executor on, Completion<void> done) = 0;
  virtual void hs_delete_user(const std::string& server_id, std::uint64_t user_id, Executor on,
                              Completion<void> done) = 0;
  virtual void hs_disable_expiry(const std::string& server_id, std::uint64_t node_id, Executor on,
                                 Completion<void> done) = 0;
  virtual void hs_expire_api_key(const std::string& server_id, std::uint64_t key_id,
                                 const std::string& prefix, Executor on,
                                 Completion<void> done) = 0;
  virtual void hs_expire_node(const std::string& server_id, std::uint64_t node_id, Executor on,
                              Completion<void> done) = 0;
  virtual void hs_expire_preauth_key(const std::string& server_id, std::uint64_t key_id,
                                     Executor on, Completion<void> done) = 0;
  virtual void hs_policy(const std::string& server_id, Executor on,
                         Completion<HsPolicy> done) = 0;
  virtual void hs_preauth_keys(const std::string& server_id, Executor on,
                               Completion<std::vector<HsPreAuthKey>> done) = 0;
  // Gives the registered node's name.
  virtual void hs_register_node(const std::string& server_id, const std::string& user,
                                const std::string& auth_input, Executor on,
                                Completion<std::string> done) = 0;
  virtual void hs_rename_node(const std::string& server_id, std::uint64_t node_id,
                              const std::string& name, Executor on, Completion<void> done) = 0;
  virtual void hs_rename_user(const std::string& server_id, std::uint64_t user_id,
                              const std::string& new_name, Executor on,
                              Completion<void> done) = 0;
  virtual void hs_set_policy(const std::string& server_id, const std::string& policy, Executor on,
                             Completion<HsPolicy> done) = 0;
  virtual void hs_set_tags(const std::string& server_id, std::uint64_t node_id,
                           const std::vector<std::string>& tags, Executor on,
                           Completion<void> done) = 0;
  virtual void hs_users(const std::string& server_id, Executor on,
                        Completion<std::vector<HsUser>> done) = 0;

  // No network. Throws.
  virtual JoinCommands join_commands(const std::string& server_id,
                                     const std::string& auth_key) = 0;
  virtual void local_profiles(Executor on, Completion<std::vector<LocalProfile>> done) = 0;
  // Throws.
  virtual void move_server(const std::string& id, std::uint32_t to_index) = 0;
  virtual void ping(const std::string& device_key, Executor on, Completion<PingResult> done) = 0;
  // The device's open ports, sorted by port.
  virtual void probe_device(const std::string& device_key, Executor on,
                            Completion<std::vector<PortStatus>> done) = 0;
  // Probes the online devices whose last probe is older than max_age_secs (0: all).
  virtual void probe_online(std::uint32_t max_age_secs, Executor on,
                            Completion<Snapshot> done) = 0;
  virtual void refresh(bool include_api, Executor on, Completion<Snapshot> done) = 0;
  virtual void resolve_credential(const std::string& device_key, ConnectKind kind, Executor on,
                                  Completion<std::optional<ResolvedCredential>> done) = 0;
  // Throws.
  virtual void save_device_meta(const std::string& device_key, const DeviceMeta& meta) = 0;
  // Absent api_key keeps the stored key, a blank one removes it. Throws.
  virtual ServerProfile save_server(const ServerProfile& server,
                                    const std::optional<std::string>& api_key) = 0;
  // Throws.
  virtual void save_settings(const Settings& settings) = 0;
  virtual void send_file(const std::string& device_key, const std::string& path, Executor on,
                         Completion<void> done) = 0;
  virtual std::vector<ServerProfile> servers() = 0;
  // Throws.
  virtual void set_credential(const CredentialScope& scope, ConnectKind kind,
                              const Credential& credential) = 0;
  // Throws.
  virtual void set_favorite(const std::string& device_key, bool favorite) = 0;
  virtual void set_tailscale_running(bool up, Executor on, Completion<void> done) = 0;
  virtual Settings settings() = 0;
  // The last snapshot, none before the first refresh.
  virtual std::optional<Snapshot> snapshot() = 0;
  // "ssh " and the quoted arguments that reach the device. Throws.
  virtual std::string ssh_command(const std::string& device_key) = 0;
  virtual void switch_profile(const std::string& id, Executor on, Completion<void> done) = 0;
  virtual void test_server(const std::string& url, const std::optional<std::string>& api_key,
                           const std::optional<std::string>& server_id, Executor on,
                           Completion<ServerTestResult> done) = 0;
  virtual std::string version() = 0;
  // Waits while URL openers that a connect reported as opened are still
  // running: fails with the Launch error of one that has failed since (the
  // next call gives the next one), and succeeds once none is left to watch.
  virtual void watch_launches(Executor on, Completion<void> done) = 0;
  // The text as valid UTF-8 without control characters (C0, DEL, C1), the
  // way the core cleans names before they reach a terminal.
  virtual std::string without_controls(const std::string& text) = 0;
};

} // namespace tdw::bindings
