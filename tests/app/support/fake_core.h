/*
 * Tests seed answers by assigning the public fields and make operations fail by naming them in
 * failures. They then check `log` lines or take calls from the queue named after each operation
 * and answer them, so the test decides when and how every asynchronous result arrives. The free
 * scopeText and kindText functions build the same texts the fake uses for credential keys and log
 * arguments, so expectations can be written to match.
 */
#pragma once

// A core for UI tests: synchronous operations answer from plain fields (or
// throw the error set for them), asynchronous ones wait in queues until the
// test completes them. Every call is written to `log` as "op arg …".

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/pending_call.h"
#include "tidewell/core_api.h"

namespace tdw::app::testing {

namespace bn = tdw::bindings;

// Test double for CoreApi whose whole state is public, so tests can both arrange it and inspect
// it.
class FakeCore final : public bn::CoreApi {
 public:
  // Starts settings_value from fallbackSettings().
  FakeCore();

  // ---- state behind the synchronous operations
  bn::Settings settings_value;
  // Kept in insertion order; save_server appends new profiles and delete_server removes them by
  // id.
  std::vector<bn::ServerProfile> servers_value;
  // Empty until a test sets it; save_device_meta also edits the devices inside it.
  std::optional<bn::Snapshot> snapshot_value;
  // Keyed by device key; set_favorite creates entries on demand.
  std::map<std::string, bn::DeviceMeta> metas;
  std::map<std::string, bn::Credential> credentials; // by "scope|kind" text
  // Returned as is by credential_entries; the fake never fills it itself.
  std::vector<bn::CredentialEntry> credential_entries_value;
  // Returned by ssh_command for any device.
  std::string ssh_command_value = "ssh root@100.64.0.1";
  // Returned by join_commands for any server and key.
  bn::JoinCommands join_commands_value;
  // An operation named here throws this error instead of answering.
  std::map<std::string, bn::CoreError> failures;
  // One line per recorded call, in call order: operation name, then arguments separated by spaces.
  std::vector<std::string> log;

  // ---- asynchronous calls waiting for the test
  PendingQueue<bn::Snapshot> refreshes;       // args: "api" or "noapi"
  PendingQueue<bn::Snapshot> online_probes;   // args: max age
  // args: device key.
  PendingQueue<std::vector<bn::PortStatus>> device_probes;
  PendingQueue<bn::ConnectOutcome> connects;  // args: key, kind, options given?
  // args: device key.
  PendingQueue<bn::ConnectOutcome> ssh_key_copies;
  // args: device key.
  PendingQueue<bn::PingResult> pings;
  PendingQueue<void> file_sends;              // args: key, path
  // args: device key, kind text.
  PendingQueue<std::optional<bn::ResolvedCredential>> credential_resolutions;
  // No args.
  PendingQueue<std::vector<bn::LocalProfile>> local_profile_lists;
  // args: profile id.
  PendingQueue<void> profile_switches;
  // args: "up" or "down".
  PendingQueue<void> running_changes;
  // args: url, "key" or "no-key", server id or "-".
  PendingQueue<bn::ServerTestResult> server_tests;
  // args: server id.
  PendingQueue<std::vector<bn::HsApiKey>> hs_api_key_lists;
  // args: server id, node id, comma-joined routes.
  PendingQueue<void> hs_route_approvals;
  // args: server id, policy text.
  PendingQueue<void> hs_policy_checks;
  // args: server id, days.
  PendingQueue<std::string> hs_api_key_creations;
  // args: server id, user id or "no-user", reuse, lifetime kind, hours, comma-joined tags.
  PendingQueue<bn::HsPreAuthKey> hs_preauth_key_creations;
  // args: server id, name, display name, email.
  PendingQueue<bn::HsUser> hs_user_creations;
  // args: server id, node id.
  PendingQueue<void> hs_node_deletions;
  // args: server id, key id.
  PendingQueue<void> hs_preauth_key_deletions;
  // args: server id, user id.
  PendingQueue<void> hs_user_deletions;
  // args: server id, node id.
  PendingQueue<void> hs_expiry_disables;
  // args: server id, key id, prefix.
  PendingQueue<void> hs_api_key_expiries;
  // args: server id, node id.
  PendingQueue<void> hs_node_expiries;
  // args: server id, key id.
  PendingQueue<void> hs_preauth_key_expiries;
  // args: server id.
  PendingQueue<bn::HsPolicy> hs_policy_reads;
  // args: server id.
  PendingQueue<std::vector<bn::HsPreAuthKey>> hs_preauth_key_lists;
  // args: server id, user, auth input.
  PendingQueue<std::string> hs_node_registrations;
  // args: server id, node id, name.
  PendingQueue<void> hs_node_renames;
  // args: server id, user id, new name.
  PendingQueue<void> hs_user_renames;
  // args: server id, policy text.
  PendingQueue<bn::HsPolicy> hs_policy_writes;
  // args: server id, node id, comma-joined tags.
  PendingQueue<void> hs_tag_changes;
  // args: server id.
  PendingQueue<std::vector<bn::HsUser>> hs_user_lists;
  // No args.
  PendingQueue<void> launch_watches;

  // Completes every waiting connect as launched; returns "key kind" of each,
  // oldest first. The completions run at the next drainEvents().
  std::vector<std::string> completeConnects();

  // ---- CoreApi
  void connect(const std::string& device_key, bn::ConnectKind kind,
               const std::optional<bn::ConnectOptions>& options, bn::Executor on,
               bn::Completion<bn::ConnectOutcome> done) override;
  // Queued in ssh_key_copies; completeConnects does not touch it.
  void copy_ssh_key(const std::string& device_key, bn::Executor on,
                    bn::Completion<bn::ConnectOutcome> done) override;
  // Absent entries give nullopt rather than an error.
  std::optional<bn::Credential> credential(const bn::CredentialScope& scope, bn::ConnectKind kind) override;
  std::vector<bn::CredentialEntry> credential_entries() override;
  void delete_credential(const bn::CredentialScope& scope, bn::ConnectKind kind) override;
  void delete_server(const std::string& id) override;
  // Devices without stored meta get a default-built one.
  bn::DeviceMeta device_meta(const std::string& device_key) override;
  void hs_api_keys(const std::string& server_id, bn::Executor on,
                   bn::Completion<std::vector<bn::HsApiKey>> done) override;
  void hs_approve_routes(const std::string& server_id, std::uint64_t node_id,
                         const std::vector<std::string>& routes, bn::Executor on,
                         bn::Completion<void> done) override;
  void hs_check_policy(const std::string& server_id, const std::string& policy, bn::Executor on,
                       bn::Completion<void> done) override;
  void hs_create_api_key(const std::string& server_id, std::uint32_t days, bn::Executor on,
                         bn::Completion<std::string> done) override;
  void hs_create_preauth_key(const std::string& server_id, const bn::NewPreAuthKey& request,
                             bn::Executor on, bn::Completion<bn::HsPreAuthKey> done) override;
  void hs_create_user(const std::string& server_id, const std::string& name,
                      const std::string& display_name, const std::string& email, bn::Executor on,
                      bn::Completion<bn::HsUser> done) override;
  void hs_delete_node(const std::string& server_id, std::uint64_t node_id, bn::Executor on,
                      bn::Completion<void> done) override;
  void hs_delete_preauth_key(const std::string& server_id, std::uint64_t key_id, bn::Executor on,
                             bn::Completion<void> done) override;
  void hs_delete_user(const std::string& server_id, std::uint64_t user_id, bn::Executor on,
                      bn::Completion<void> done) override;
  void hs_disable_expiry(const std::string& server_id, std::uint64_t node_id, bn::Executor on,
                         bn::Completion<void> done) override;
  void hs_expire_api_key(const std::string& server_id, std::uint64_t key_id, const std::string& prefix,
                         bn::Executor on, bn::Completion<void> done) override;
  void hs_expire_node(const std::string& server_id, std::uint64_t node_id, bn::Executor on,
                      bn::Completion<void> done) override;
  void hs_expire_preauth_key(const std::string& server_id, std::uint64_t key_id, bn::Executor on,
                             bn::Completion<void> done) override;
  void hs_policy(const std::string& server_id, bn::Executor on,
                 bn::Completion<bn::HsPolicy> done) override;
  void hs_preauth_keys(const std::string& server_id, bn::Executor on,
                       bn::Completion<std::vector<bn::HsPreAuthKey>> done) override;
  void hs_register_node(const std::string& server_id, const std::string& user,
                        const std::string& auth_input, bn::Executor on,
                        bn::Completion<std::string> done) override;
  void hs_rename_node(const std::string& server_id, std::uint64_t node_id, const std::string& name,
                      bn::Executor on, bn::Completion<void> done) override;
  void hs_rename_user(const std::string& server_id, std::uint64_t user_id, const std::string& new_name,
                      bn::Executor on, bn::Completion<void> done) override;
  void hs_set_policy(const std::string& server_id, const std::string& policy, bn::Executor on,
                     bn::Completion<bn::HsPolicy> done) override;
  void hs_set_tags(const std::string& server_id, std::uint64_t node_id,
                   const std::vector<std::string>& tags, bn::Executor on,
                   bn::Completion<void> done) override;
  void hs_users(const std::string& server_id, bn::Executor on,
                bn::Completion<std::vector<bn::HsUser>> done) override;
  bn::JoinCommands join_commands(const std::string& server_id, const std::string& auth_key) override;
  void local_profiles(bn::Executor on, bn::Completion<std::vector<bn::LocalProfile>> done) override;
  // Does not reorder servers_value.
  void move_server(const std::string& id, std::uint32_t to_index) override;
  void ping(const std::string& device_key, bn::Executor on, bn::Completion<bn::PingResult> done) override;
  void probe_device(const std::string& device_key, bn::Executor on,
                    bn::Completion<std::vector<bn::PortStatus>> done) override;
  void probe_online(std::uint32_t max_age_secs, bn::Executor on,
                    bn::Completion<bn::Snapshot> done) override;
  void refresh(bool include_api, bn::Executor on, bn::Completion<bn::Snapshot> done) override;
  void resolve_credential(const std::string& device_key, bn::ConnectKind kind, bn::Executor on,
                          bn::Completion<std::optional<bn::ResolvedCredential>> done) override;
  // Also updates the meta and name of matching devices in snapshot_value.
  void save_device_meta(const std::string& device_key, const bn::DeviceMeta& meta) override;
  // Assigns a "srv<n>" id to a profile saved without one.
  bn::ServerProfile save_server(const bn::ServerProfile& server,
                                const std::optional<std::string>& api_key) override;
  void save_settings(const bn::Settings& settings) override;
  void send_file(const std::string& device_key, const std::string& path, bn::Executor on,
                 bn::Completion<void> done) override;
  std::vector<bn::ServerProfile> servers() override;
  void set_credential(const bn::CredentialScope& scope, bn::ConnectKind kind,
                      const bn::Credential& credential) override;
  // Touches metas only, not the snapshot.
  void set_favorite(const std::string& device_key, bool favorite) override;
  void set_tailscale_running(bool up, bn::Executor on, bn::Completion<void> done) override;
  bn::Settings settings() override;
  std::optional<bn::Snapshot> snapshot() override;
  std::string ssh_command(const std::string& device_key) override;
  void switch_profile(const std::string& id, bn::Executor on, bn::Completion<void> done) override;
  void test_server(const std::string& url, const std::optional<std::string>& api_key,
                   const std::optional<std::string>& server_id, bn::Executor on,
                   bn::Completion<bn::ServerTestResult> done) override;
  // Fixed text, not logged.
  std::string version() override;
  void watch_launches(bn::Executor on, bn::Completion<void> done) override;
  // The text as it is: the windows do not ask for it.
  std::string without_controls(const std::string& text) override;

 private:
  // Arguments default to none, giving a line with just the operation name.
  void record(std::string op, const std::vector<std::string>& args = {});
  // const: reads failures without consuming the entry.
  void maybeFail(const std::string& op) const;
};

// "device:hs/1", "tag:hs:tag:web", "user:hs:alice", "server:hs"
std::string scopeText(const bn::CredentialScope& scope);
// Returns "?" for a kind outside the five handled ones.
std::string kindText(bn::ConnectKind kind);

} // namespace tdw::app::testing
