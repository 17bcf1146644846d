#pragma once

// Core: the one engine object of the process. Every operation works on the
// shared Inner; asynchronous operations return their task body, which owns a
// reference to Inner (or, for the Headscale administration, its client) and
// is spawned on the worker pool by the caller.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core_service.h"
#include "engine/inner.h"
#include "http/client.h"
#include "keychain/store.h"
#include "launch/launcher.h"
#include "vnc/port_reports.h"

namespace tdw {

class Core final : public CoreService {
 public:
  // The seams that tests and benchmarks replace; empty members take the
  // defaults: the Secret Service (in demo mode the in-memory store), real
  // program starts and the HTTP client of the Headscale API.
  struct Seams {
    keychain::SecretStorePtr secret_store;
    std::unique_ptr<launch::Launcher> launcher;
    http::ClientPtr http;
  };

  // Core::new. Throws CoreError: the demo server or folder, the
  // configuration directory or the configuration file failed.
  static std::shared_ptr<Core> create(std::string config_dir, std::string cache_dir,
                                      std::optional<std::string> helper_path, Seams seams = {});

  explicit Core(InnerPtr inner) : inner_(std::move(inner)) {}
  // The password broker ends with the core, its socket file with it; tasks
  // still running keep the rest of the engine state until they end.
  ~Core() override;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const InnerPtr& inner_for_test() const { return inner_; }

  Task<ConnectOutcome> connect(std::string device_key, ConnectKind kind,
                               std::optional<ConnectOptions> options) override;
  Task<ConnectOutcome> copy_ssh_key(std::string device_key) override;

  std::optional<Credential> credential(const CredentialScope& scope, ConnectKind kind) override;
  std::vector<CredentialEntry> credential_entries() override;
  void delete_credential(const CredentialScope& scope, ConnectKind kind) override;
  void delete_server(const std::string& id) override;
  DeviceMeta device_meta(const std::string& device_key) override;

  Task<std::vector<HsApiKey>> hs_api_keys(std::string server_id) override;
  Task<void> hs_approve_routes(std::string server_id, std::uint64_t node_id,
                               std::vector<std::string> routes) override;
  Task<void> hs_check_policy(std::string server_id, std::string policy) override;
  Task<std::string> hs_create_api_key(std::string server_id, std::uint32_t days) override;
  Task<HsPreAuthKey> hs_create_preauth_key(std::string server_id, NewPreAuthKey request) override;
  Task<HsUser> hs_create_user(std::string server_id, std::string name, std::string display_name,
                              std::string email) override;
  Task<void> hs_delete_node(std::string server_id, std::uint64_t node_id) override;
  Task<void> hs_delete_preauth_key(std::string server_id, std::uint64_t key_id) override;
  Task<void> hs_delete_user(std::string server_id, std::uint64_t user_id) override;
  Task<void> hs_disable_expiry(std::string server_id, std::uint64_t node_id) override;
  Task<void> hs_expire_api_key(std::string server_id, std::uint64_t key_id, std::string prefix) override;
  Task<void> hs_expire_node(std::string server_id, std::uint64_t node_id) override;
  Task<void> hs_expire_preauth_key(std::string server_id, std::uint64_t key_id) override;
  Task<HsPolicy> hs_policy(std::string server_id) override;
  Task<std::vector<HsPreAuthKey>> hs_preauth_keys(std::string server_id) override;
  Task<std::string> hs_register_node(std::string server_id, std::string user,
                                     std::string auth_input) override;
  Task<void> hs_rename_node(std::string server_id, std::uint64_t node_id, std::string name) override;
  Task<void> hs_rename_user(std::string server_id, std::uint64_t user_id, std::string new_name) override;
  Task<HsPolicy> hs_set_policy(std::string server_id, std::string policy) override;
  Task<void> hs_set_tags(std::string server_id, std::uint64_t node_id, std::vector<std::string> tags) override;
  Task<std::vector<HsUser>> hs_users(std::string server_id) override;

  JoinCommands join_commands(const std::string& server_id, const std::string& auth_key) override;
  Task<std::vector<LocalProfile>> local_profiles() override;
  void move_server(const std::string& id, std::uint32_t to_index) override;
  Task<PingResult> ping(std::string device_key) override;
  Task<std::vector<PortStatus>> probe_device(std::string device_key) override;
  Task<SharedSnapshot> probe_online(std::uint32_t max_age_secs) override;
  Task<SharedSnapshot> refresh(bool include_api) override;
  Task<std::optional<ResolvedCredential>> resolve_credential(std::string device_key,
                                                             ConnectKind kind) override;
  void save_device_meta(const std::string& device_key, const DeviceMeta& meta) override;
  ServerProfile save_server(const ServerProfile& server, const std::optional<std::string>& api_key) override;
  void save_settings(const Settings& settings) override;
  Task<void> send_file(std::string device_key, std::string path) override;
  std::vector<ServerProfile> servers() override;
  void set_credential(const CredentialScope& scope, ConnectKind kind, const Credential& credential) override;
  void set_favorite(const std::string& device_key, bool favorite) override;
  Task<void> set_tailscale_running(bool up) override;
  Settings settings() override;
  SharedSnapshot snapshot() override;
  std::string ssh_command(const std::string& device_key) override;
  Task<void> switch_profile(std::string id) override;
  Task<ServerTestResult> test_server(std::string url, std::optional<std::string> api_key,
                                     std::optional<std::string> server_id) override;
  std::string version() override;
  Task<void> watch_launches() override;
  std::string without_controls(const std::string& text) override;

 private:
  InnerPtr inner_;
  // The built-in viewer's logins and failed connections, as VNC findings.
  vnc::PortReportSubscription viewer_reports_;
};

} // namespace tdw
