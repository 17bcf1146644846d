/*
 * Implements the test core: each core operation except version and without_controls first appends
 * its name and text arguments to `log` through record. Most synchronous operations then call
 * maybeFail and answer from, or change, the public fields. Asynchronous ones push their arguments,
 * executor and completion into one PendingQueue per operation and never call the completion
 * themselves. Credentials are stored under scopeText and kindText joined by '|', so tests must
 * build the same text to seed or inspect them. Because record runs before maybeFail, a call made
 * to fail still shows up in the log.
 */
#include "support/fake_core.h"

#include <algorithm>

#include "model/app_model.h"

namespace tdw::app::testing {
namespace {

// Bundles the argument texts with the executor and completion so the test can take the call later
// and finish it.
template <class T>
void enqueue(PendingQueue<T>& queue, std::vector<std::string> args, bn::Executor on,
             bn::Completion<T> done) {
  queue.push(PendingCall<T>{std::move(args), std::move(on), std::move(done)});
}

// Decimal text for ids and counts in log lines and queued arguments, e.g. 42 becomes "42".
std::string number(std::uint64_t value) { return std::to_string(value); }

// Joins with commas and no spaces: {"a", "b"} gives "a,b".
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) {
    // The separator is added only once text is non-empty, so an empty first item adds no leading
    // comma: {"", "b"} gives "b".
    if (!text.empty()) text += ',';
    text += item;
  }
  return text;
}

} // namespace

// Lowercase names used in log lines and credential keys; a value outside the five listed cases
// falls through to "?".
std::string kindText(bn::ConnectKind kind) {
  switch (kind) {
  case bn::ConnectKind::Ssh: return "ssh";
  case bn::ConnectKind::Vnc: return "vnc";
  case bn::ConnectKind::Rdp: return "rdp";
  case bn::ConnectKind::Web: return "web";
  case bn::ConnectKind::Sftp: return "sftp";
  }
  return "?";
}

// Flattens a scope into the text that forms the first half of credential keys and appears in log
// lines, prefixed by the scope's kind; e.g. a User scope with server "s1" and user "bob" gives
// "user:s1:bob".
std::string scopeText(const bn::CredentialScope& scope) {
  return std::visit(
      [](const auto& s) -> std::string {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, bn::scope::Device>) return "device:" + s.device_key;
        if constexpr (std::is_same_v<T, bn::scope::Tag>) return "tag:" + s.server_id + ":" + s.tag;
        if constexpr (std::is_same_v<T, bn::scope::User>) return "user:" + s.server_id + ":" + s.user;
        if constexpr (std::is_same_v<T, bn::scope::Server>) return "server:" + s.server_id;
      },
      scope);
}

// Settings start from fallbackSettings() rather than a default-built value.
FakeCore::FakeCore() : settings_value(fallbackSettings()) {}

// Builds one space-separated entry, e.g. record("move_server", {"srv1", "2"}) logs "move_server
// srv1 2"; arguments containing spaces are not quoted.
void FakeCore::record(std::string op, const std::vector<std::string>& args) {
  for (const auto& arg : args) op += " " + arg;
  log.push_back(std::move(op));
}

// Throws a copy of the error registered for op; the entry is not removed, so every later call of
// the same operation fails too until the test erases it.
void FakeCore::maybeFail(const std::string& op) const {
  const auto failure = failures.find(op);
  if (failure != failures.end()) throw failure->second;
}

// ---- synchronous

std::optional<bn::Credential> FakeCore::credential(const bn::CredentialScope& scope, bn::ConnectKind kind) {
  // Logged before the failure check, so a failing call is still recorded.
  record("credential", {scopeText(scope), kindText(kind)});
  maybeFail("credential");
  // Looks up "scope|kind", e.g. "server:hs|ssh"; a missing entry means no credential, not an
  // error.
  const auto found = credentials.find(scopeText(scope) + "|" + kindText(kind));
  if (found == credentials.end()) return std::nullopt;
  return found->second;
}

// Neither this nor servers, settings or snapshot consults failures, so these cannot be made to
// throw.
std::vector<bn::CredentialEntry> FakeCore::credential_entries() {
  record("credential_entries");
  return credential_entries_value;
}

void FakeCore::delete_credential(const bn::CredentialScope& scope, bn::ConnectKind kind) {
  record("delete_credential", {scopeText(scope), kindText(kind)});
  maybeFail("delete_credential");
  // Erasing an absent key does nothing, so deleting twice succeeds.
  credentials.erase(scopeText(scope) + "|" + kindText(kind));
}

void FakeCore::delete_server(const std::string& id) {
  record("delete_server", {id});
  maybeFail("delete_server");
  // Removes every profile with this id; an unknown id leaves the list unchanged.
  std::erase_if(servers_value, [&id](const bn::ServerProfile& p) { return p.id == id; });
}

bn::DeviceMeta FakeCore::device_meta(const std::string& device_key) {
  record("device_meta", {device_key});
  maybeFail("device_meta");
  const auto found = metas.find(device_key);
  // Unknown devices get a default-built DeviceMeta instead of an error.
  return found == metas.end() ? bn::DeviceMeta{} : found->second;
}

bn::JoinCommands FakeCore::join_commands(const std::string& server_id, const std::string& auth_key) {
  record("join_commands", {server_id, auth_key});
  maybeFail("join_commands");
  // Ignores both arguments and returns the same preset commands for any server.
  return join_commands_value;
}

void FakeCore::move_server(const std::string& id, std::uint32_t to_index) {
  record("move_server", {id, number(to_index)});
  // Only logs and may fail; servers_value keeps its order, so tests check the log line rather than
  // the list.
  maybeFail("move_server");
}

void FakeCore::save_device_meta(const std::string& device_key, const bn::DeviceMeta& meta) {
  record("save_device_meta", {device_key});
  maybeFail("save_device_meta");
  // Stored first, so device_meta returns it even when no snapshot is set.
  metas[device_key] = meta;
  // Without a snapshot there are no devices to update.
  if (!snapshot_value) return;
  for (bn::Device& d : snapshot_value->devices) {
    if (d.key != device_key) continue;
    d.meta = meta;
    // An alias counts only if it has a character other than space or tab: "  " falls back to
    // given_name, while " Bob" is used as it stands.
    const bool alias = meta.alias && meta.alias->find_first_not_of(" \t") != std::string::npos;
    d.name = alias ? *meta.alias : d.given_name;
  }
}

bn::ServerProfile FakeCore::save_server(const bn::ServerProfile& server,
                                        const std::optional<std::string>& api_key) {
  // The log shows a passed key as "key:<text>" and "key-kept" when none is passed, so tests can
  // see whether a key was sent.
  record("save_server", {server.id, server.name, api_key ? "key:" + *api_key : "key-kept"});
  maybeFail("save_server");
  bn::ServerProfile saved = server;
  // A new profile gets its id from the current count: with two saved servers it becomes "srv3".
  if (saved.id.empty()) saved.id = "srv" + number(servers_value.size() + 1);
  // Passing a key decides has_api_key: an empty key clears it, any other key sets it.
  if (api_key) saved.has_api_key = !api_key->empty();
  const auto existing = std::find_if(servers_value.begin(), servers_value.end(),
                                     [&saved](const bn::ServerProfile& p) { return p.id == saved.id; });
  if (existing == servers_value.end()) {
    servers_value.push_back(saved);
  } else {
    // With no key given, an update keeps the stored flag instead of the caller's copy.
    if (!api_key) saved.has_api_key = existing->has_api_key;
    *existing = saved;
  }
  // The returned profile carries the assigned id and the final flag, exactly as stored.
  return saved;
}

void FakeCore::save_settings(const bn::Settings& settings) {
  record("save_settings");
  maybeFail("save_settings");
  // Replaced whole; settings() hands back exactly this value.
  settings_value = settings;
}

std::vector<bn::ServerProfile> FakeCore::servers() {
  record("servers");
  return servers_value;
}

void FakeCore::set_credential(const bn::CredentialScope& scope, bn::ConnectKind kind,
                              const bn::Credential& credential) {
  record("set_credential", {scopeText(scope), kindText(kind), credential.username});
  maybeFail("set_credential");
  // Overwrites any credential already stored for the same scope and kind.
  credentials[scopeText(scope) + "|" + kindText(kind)] = credential;
}

void FakeCore::set_favorite(const std::string& device_key, bool favorite) {
  record("set_favorite", {device_key, favorite ? "true" : "false"});
  maybeFail("set_favorite");
  // operator[] creates a default meta for unknown devices, so only favorite differs from the
  // defaults there; unlike save_device_meta, the snapshot is left as it is.
  metas[device_key].favorite = favorite;
}

bn::Settings FakeCore::settings() {
  record("settings");
  return settings_value;
}

// Returns a copy of whatever the test set, nullopt until then.
std::optional<bn::Snapshot> FakeCore::snapshot() {
  record("snapshot");
  return snapshot_value;
}

std::string FakeCore::ssh_command(const std::string& device_key) {
  record("ssh_command", {device_key});
  maybeFail("ssh_command");
  return ssh_command_value;
}

// Fixed text, not logged.
std::string FakeCore::version() { return "0.1.0-test"; }

// ---- asynchronous

std::vector<std::string> FakeCore::completeConnects() {
  // Drains the queue in order, finishing each call with a Launched outcome carrying "ok".
  std::vector<std::string> done;
  while (!connects.empty()) {
    auto call = connects.take();
    // args[0] and args[1] are the device key and kind text pushed by connect.
    done.push_back(call.args[0] + " " + call.args[1]);
    call.succeed(bn::outcome::Launched{"ok"});
  }
  return done;
}

void FakeCore::connect(const std::string& device_key, bn::ConnectKind kind,
                       const std::optional<bn::ConnectOptions>& options, bn::Executor on,
                       bn::Completion<bn::ConnectOutcome> done) {
  // Options are recorded only as present or absent; their contents are not recorded.
  std::vector<std::string> args{device_key, kindText(kind), options ? "options" : "no-options"};
  record("connect", args);
  enqueue(connects, std::move(args), std::move(on), std::move(done));
}

void FakeCore::copy_ssh_key(const std::string& device_key, bn::Executor on,
                            bn::Completion<bn::ConnectOutcome> done) {
  record("copy_ssh_key", {device_key});
  enqueue(ssh_key_copies, {device_key}, std::move(on), std::move(done));
}

void FakeCore::hs_api_keys(const std::string& server_id, bn::Executor on,
                           bn::Completion<std::vector<bn::HsApiKey>> done) {
  record("hs_api_keys", {server_id});
  enqueue(hs_api_key_lists, {server_id}, std::move(on), std::move(done));
}

void FakeCore::hs_approve_routes(const std::string& server_id, std::uint64_t node_id,
                                 const std::vector<std::string>& routes, bn::Executor on,
                                 bn::Completion<void> done) {
  // Routes are comma-joined into one argument, e.g. "hs_approve_routes hs 7 a,b" in the log.
  std::vector<std::string> args{server_id, number(node_id), joined(routes)};
  record("hs_approve_routes", args);
  enqueue(hs_route_approvals, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_check_policy(const std::string& server_id, const std::string& policy,
                               bn::Executor on, bn::Completion<void> done) {
  record("hs_check_policy", {server_id});
  // The policy text is queued for the test to inspect but kept out of the log line.
  enqueue(hs_policy_checks, {server_id, policy}, std::move(on), std::move(done));
}

void FakeCore::hs_create_api_key(const std::string& server_id, std::uint32_t days, bn::Executor on,
                                 bn::Completion<std::string> done) {
  std::vector<std::string> args{server_id, number(days)};
  record("hs_create_api_key", args);
  enqueue(hs_api_key_creations, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_create_preauth_key(const std::string& server_id, const bn::NewPreAuthKey& request,
                                     bn::Executor on, bn::Completion<bn::HsPreAuthKey> done) {
  // Flattens the request into six texts in fixed order: server, user id or "no-user",
  // "reusable"/"single", "ephemeral"/"durable", hours, and comma-joined tags.
  std::vector<std::string> args{server_id,
                                request.user_id ? number(*request.user_id) : "no-user",
                                request.reusable ? "reusable" : "single",
                                request.ephemeral ? "ephemeral" : "durable",
                                number(request.expiration_hours), joined(request.acl_tags)};
  record("hs_create_preauth_key", args);
  enqueue(hs_preauth_key_creations, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_create_user(const std::string& server_id, const std::string& name,
                              const std::string& display_name, const std::string& email,
                              bn::Executor on, bn::Completion<bn::HsUser> done) {
  std::vector<std::string> args{server_id, name, display_name, email};
  record("hs_create_user", args);
  enqueue(hs_user_creations, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_delete_node(const std::string& server_id, std::uint64_t node_id, bn::Executor on,
                              bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(node_id)};
  record("hs_delete_node", args);
  enqueue(hs_node_deletions, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_delete_preauth_key(const std::string& server_id, std::uint64_t key_id,
                                     bn::Executor on, bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(key_id)};
  record("hs_delete_preauth_key", args);
  enqueue(hs_preauth_key_deletions, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_delete_user(const std::string& server_id, std::uint64_t user_id, bn::Executor on,
                              bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(user_id)};
  record("hs_delete_user", args);
  enqueue(hs_user_deletions, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_disable_expiry(const std::string& server_id, std::uint64_t node_id, bn::Executor on,
                                 bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(node_id)};
  record("hs_disable_expiry", args);
  enqueue(hs_expiry_disables, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_expire_api_key(const std::string& server_id, std::uint64_t key_id,
                                 const std::string& prefix, bn::Executor on, bn::Completion<void> done) {
  // The prefix travels as a third argument after server and key id.
  std::vector<std::string> args{server_id, number(key_id), prefix};
  record("hs_expire_api_key", args);
  enqueue(hs_api_key_expiries, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_expire_node(const std::string& server_id, std::uint64_t node_id, bn::Executor on,
                              bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(node_id)};
  record("hs_expire_node", args);
  enqueue(hs_node_expiries, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_expire_preauth_key(const std::string& server_id, std::uint64_t key_id,
                                     bn::Executor on, bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(key_id)};
  record("hs_expire_preauth_key", args);
  enqueue(hs_preauth_key_expiries, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_policy(const std::string& server_id, bn::Executor on,
                         bn::Completion<bn::HsPolicy> done) {
  record("hs_policy", {server_id});
  enqueue(hs_policy_reads, {server_id}, std::move(on), std::move(done));
}

void FakeCore::hs_preauth_keys(const std::string& server_id, bn::Executor on,
                               bn::Completion<std::vector<bn::HsPreAuthKey>> done) {
  record("hs_preauth_keys", {server_id});
  enqueue(hs_preauth_key_lists, {server_id}, std::move(on), std::move(done));
}

void FakeCore::hs_register_node(const std::string& server_id, const std::string& user,
                                const std::string& auth_input, bn::Executor on,
                                bn::Completion<std::string> done) {
  std::vector<std::string> args{server_id, user, auth_input};
  record("hs_register_node", args);
  enqueue(hs_node_registrations, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_rename_node(const std::string& server_id, std::uint64_t node_id,
                              const std::string& name, bn::Executor on, bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(node_id), name};
  record("hs_rename_node", args);
  enqueue(hs_node_renames, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_rename_user(const std::string& server_id, std::uint64_t user_id,
                              const std::string& new_name, bn::Executor on, bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(user_id), new_name};
  record("hs_rename_user", args);
  enqueue(hs_user_renames, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_set_policy(const std::string& server_id, const std::string& policy, bn::Executor on,
                             bn::Completion<bn::HsPolicy> done) {
  record("hs_set_policy", {server_id});
  // As in hs_check_policy, only the server id is logged, while the policy goes into the queue.
  enqueue(hs_policy_writes, {server_id, policy}, std::move(on), std::move(done));
}

void FakeCore::hs_set_tags(const std::string& server_id, std::uint64_t node_id,
                           const std::vector<std::string>& tags, bn::Executor on,
                           bn::Completion<void> done) {
  std::vector<std::string> args{server_id, number(node_id), joined(tags)};
  record("hs_set_tags", args);
  enqueue(hs_tag_changes, std::move(args), std::move(on), std::move(done));
}

void FakeCore::hs_users(const std::string& server_id, bn::Executor on,
                        bn::Completion<std::vector<bn::HsUser>> done) {
  record("hs_users", {server_id});
  enqueue(hs_user_lists, {server_id}, std::move(on), std::move(done));
}

void FakeCore::local_profiles(bn::Executor on, bn::Completion<std::vector<bn::LocalProfile>> done) {
  record("local_profiles");
  // No arguments, so the log line is just the operation name and the queued args are empty.
  enqueue(local_profile_lists, {}, std::move(on), std::move(done));
}

void FakeCore::ping(const std::string& device_key, bn::Executor on, bn::Completion<bn::PingResult> done) {
  record("ping", {device_key});
  enqueue(pings, {device_key}, std::move(on), std::move(done));
}

void FakeCore::probe_device(const std::string& device_key, bn::Executor on,
                            bn::Completion<std::vector<bn::PortStatus>> done) {
  record("probe_device", {device_key});
  enqueue(device_probes, {device_key}, std::move(on), std::move(done));
}

void FakeCore::probe_online(std::uint32_t max_age_secs, bn::Executor on,
                            bn::Completion<bn::Snapshot> done) {
  record("probe_online", {number(max_age_secs)});
  // Same text as logged, e.g. 30 seconds gives args {"30"}.
  enqueue(online_probes, {number(max_age_secs)}, std::move(on), std::move(done));
}

void FakeCore::refresh(bool include_api, bn::Executor on, bn::Completion<bn::Snapshot> done) {
  // include_api becomes "api" or "noapi" in both the log and the queued args.
  const std::string flag = include_api ? "api" : "noapi";
  record("refresh", {flag});
  enqueue(refreshes, {flag}, std::move(on), std::move(done));
}

void FakeCore::resolve_credential(const std::string& device_key, bn::ConnectKind kind, bn::Executor on,
                                  bn::Completion<std::optional<bn::ResolvedCredential>> done) {
  std::vector<std::string> args{device_key, kindText(kind)};
  record("resolve_credential", args);
  enqueue(credential_resolutions, std::move(args), std::move(on), std::move(done));
}

void FakeCore::send_file(const std::string& device_key, const std::string& path, bn::Executor on,
                         bn::Completion<void> done) {
  std::vector<std::string> args{device_key, path};
  record("send_file", args);
  enqueue(file_sends, std::move(args), std::move(on), std::move(done));
}

void FakeCore::set_tailscale_running(bool up, bn::Executor on, bn::Completion<void> done) {
  record("set_tailscale_running", {up ? "up" : "down"});
  // Logs and queues "up" or "down".
  enqueue(running_changes, {up ? "up" : "down"}, std::move(on), std::move(done));
}

void FakeCore::switch_profile(const std::string& id, bn::Executor on, bn::Completion<void> done) {
  record("switch_profile", {id});
  enqueue(profile_switches, {id}, std::move(on), std::move(done));
}

void FakeCore::test_server(const std::string& url, const std::optional<std::string>& api_key,
                           const std::optional<std::string>& server_id, bn::Executor on,
                           bn::Completion<bn::ServerTestResult> done) {
  // The API key is only noted as present or absent; a missing server id is written as "-".
  std::vector<std::string> args{url, api_key ? "key" : "no-key", server_id.value_or("-")};
  record("test_server", args);
  enqueue(server_tests, std::move(args), std::move(on), std::move(done));
}

void FakeCore::watch_launches(bn::Executor on, bn::Completion<void> done) {
  record("watch_launches");
  enqueue(launch_watches, {}, std::move(on), std::move(done));
}

// Returns the text unchanged and leaves no log entry.
std::string FakeCore::without_controls(const std::string& text) { return text; }

} // namespace tdw::app::testing
