// Headscale administration: users, pre-auth keys, API keys, nodes,
// registration and the policy. Each operation finds its server's client on
// the calling thread (failing there when the server or its key is missing),
// prepares what needs no network, and returns the task that sends the
// request.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/blocking.h"
#include "engine/core.h"
#include "error.h"
#include "headscale/client.h"
#include "util.h"

namespace tdw {
namespace {

namespace net = boost::asio;
using headscale::Client;

// The client is a by-value coroutine parameter, so the task's frame holds it until the request
// ends; each task here only forwards its arguments to the client and hands back what the client
// returns.
net::awaitable<std::vector<HsUser>> users_task(Client client) { co_return co_await client.users(); }

// The three strings are moved into the request because the task owns its own copies.
net::awaitable<HsUser> create_user_task(Client client, std::string name, std::string display_name,
                                        std::string email) {
  co_return co_await client.create_user(std::move(name), std::move(display_name), std::move(email));
}

net::awaitable<void> rename_user_task(Client client, std::uint64_t id, std::string name) {
  co_await client.rename_user(id, std::move(name));
}

net::awaitable<void> delete_user_task(Client client, std::uint64_t id) { co_await client.delete_user(id); }

net::awaitable<std::vector<HsPreAuthKey>> preauth_keys_task(Client client) {
  co_return co_await client.preauth_keys();
}

// NewPreAuthKey is unpacked into the client's positional arguments; only acl_tags is moved, since
// the request belongs to this task.
net::awaitable<HsPreAuthKey> create_preauth_key_task(Client client, NewPreAuthKey request) {
  co_return co_await client.create_preauth_key(request.user_id, request.reusable, request.ephemeral,
                                               request.expiration_hours, std::move(request.acl_tags));
}

net::awaitable<void> expire_preauth_key_task(Client client, std::uint64_t id) {
  co_await client.expire_preauth_key(id);
}

net::awaitable<void> delete_preauth_key_task(Client client, std::uint64_t id) {
  co_await client.delete_preauth_key(id);
}

net::awaitable<std::vector<HsApiKey>> api_keys_task(Client client) { co_return co_await client.api_keys(); }

net::awaitable<std::string> create_api_key_task(Client client, std::uint32_t days) {
  co_return co_await client.create_api_key(days);
}

net::awaitable<void> expire_api_key_task(Client client, std::uint64_t id, std::string prefix) {
  co_await client.expire_api_key(id, std::move(prefix));
}

// Order matters: the node is deleted on the server first, and only after that succeeds is the
// stored device metadata under meta_key erased and the configuration saved. If the server request
// throws, the metadata stays.
net::awaitable<void> delete_node_task(Client client, InnerPtr inner, std::uint64_t node_id, std::string meta_key) {
  co_await client.delete_node(node_id);
  inner->config.write([&](AppConfig& c) { c.devices.erase(meta_key); });
  // A raw pointer is enough for the blocking job because the shared `inner` stays alive in this
  // frame for the whole co_await of run_blocking.
  Inner* const state = inner.get();
  auto save = [state] { state->save(); };
  // The configuration file is written through run_blocking, so the file write happens off the
  // worker threads.
  co_await engine::run_blocking(std::move(save));
}

net::awaitable<void> expire_node_task(Client client, std::uint64_t node_id) { co_await client.expire_node(node_id); }

net::awaitable<void> disable_expiry_task(Client client, std::uint64_t node_id) {
  co_await client.disable_node_expiry(node_id);
}

net::awaitable<void> rename_node_task(Client client, std::uint64_t node_id, std::string name) {
  co_await client.rename_node(node_id, std::move(name));
}

net::awaitable<void> set_tags_task(Client client, std::uint64_t node_id, std::vector<std::string> tags) {
  co_await client.set_node_tags(node_id, std::move(tags));
}

net::awaitable<void> approve_routes_task(Client client, std::uint64_t node_id, std::vector<std::string> routes) {
  co_await client.approve_routes(node_id, std::move(routes));
}

// The registered node's given name wins, else its name; for example an empty given_name and name
// "laptop" give "laptop". When the server returns no node, the result is an empty string rather
// than an error.
net::awaitable<std::string> register_task(Client client, std::string user, std::string auth_id) {
  const std::optional<headscale::Node> node = co_await client.register_node(std::move(user), std::move(auth_id));
  if (!node) co_return std::string();
  co_return node->given_name.empty() ? node->name : node->given_name;
}

net::awaitable<HsPolicy> policy_task(Client client) { co_return co_await client.policy(); }

net::awaitable<HsPolicy> set_policy_task(Client client, std::string policy) {
  co_return co_await client.set_policy(std::move(policy));
}

net::awaitable<void> check_policy_task(Client client, std::string policy) {
  co_await client.check_policy(std::move(policy));
}

} // namespace

// Because the client lookup runs in the call itself, callers must handle a CoreError both when
// calling an hs_ method and when awaiting the task it returns.
CoreService::Task<std::vector<HsUser>> Core::hs_users(std::string server_id) {
  return users_task(inner_->api_client(server_id));
}

CoreService::Task<HsUser> Core::hs_create_user(std::string server_id, std::string name, std::string display_name,
                                               std::string email) {
  return create_user_task(inner_->api_client(server_id), std::move(name), std::move(display_name),
                          std::move(email));
}

CoreService::Task<void> Core::hs_rename_user(std::string server_id, std::uint64_t user_id, std::string new_name) {
  return rename_user_task(inner_->api_client(server_id), user_id, std::move(new_name));
}

CoreService::Task<void> Core::hs_delete_user(std::string server_id, std::uint64_t user_id) {
  return delete_user_task(inner_->api_client(server_id), user_id);
}

CoreService::Task<std::vector<HsPreAuthKey>> Core::hs_preauth_keys(std::string server_id) {
  return preauth_keys_task(inner_->api_client(server_id));
}

CoreService::Task<HsPreAuthKey> Core::hs_create_preauth_key(std::string server_id, NewPreAuthKey request) {
  return create_preauth_key_task(inner_->api_client(server_id), std::move(request));
}

CoreService::Task<void> Core::hs_expire_preauth_key(std::string server_id, std::uint64_t key_id) {
  return expire_preauth_key_task(inner_->api_client(server_id), key_id);
}

CoreService::Task<void> Core::hs_delete_preauth_key(std::string server_id, std::uint64_t key_id) {
  return delete_preauth_key_task(inner_->api_client(server_id), key_id);
}

CoreService::Task<std::vector<HsApiKey>> Core::hs_api_keys(std::string server_id) {
  return api_keys_task(inner_->api_client(server_id));
}

CoreService::Task<std::string> Core::hs_create_api_key(std::string server_id, std::uint32_t days) {
  return create_api_key_task(inner_->api_client(server_id), days);
}

CoreService::Task<void> Core::hs_expire_api_key(std::string server_id, std::uint64_t key_id, std::string prefix) {
  return expire_api_key_task(inner_->api_client(server_id), key_id, std::move(prefix));
}

// The client is fetched into a local first, so a missing server or key throws before the metadata
// key is built. The key comes from server_id and node_id here because the task itself is never
// given server_id.
CoreService::Task<void> Core::hs_delete_node(std::string server_id, std::uint64_t node_id) {
  Client client = inner_->api_client(server_id);
  return delete_node_task(std::move(client), inner_, node_id, device_key(server_id, node_id));
}

CoreService::Task<void> Core::hs_expire_node(std::string server_id, std::uint64_t node_id) {
  return expire_node_task(inner_->api_client(server_id), node_id);
}

CoreService::Task<void> Core::hs_disable_expiry(std::string server_id, std::uint64_t node_id) {
  return disable_expiry_task(inner_->api_client(server_id), node_id);
}

// The name is trimmed on the calling thread before the request, so "  web  " is sent as "web".
CoreService::Task<void> Core::hs_rename_node(std::string server_id, std::uint64_t node_id, std::string name) {
  Client client = inner_->api_client(server_id);
  return rename_node_task(std::move(client), node_id, std::string(util::trim(name)));
}

// The tags pass through headscale::normalize_tags before the task is built, so the server only
// receives the normalized list.
CoreService::Task<void> Core::hs_set_tags(std::string server_id, std::uint64_t node_id,
                                          std::vector<std::string> tags) {
  Client client = inner_->api_client(server_id);
  return set_tags_task(std::move(client), node_id, headscale::normalize_tags(tags));
}

CoreService::Task<void> Core::hs_approve_routes(std::string server_id, std::uint64_t node_id,
                                                std::vector<std::string> routes) {
  return approve_routes_task(inner_->api_client(server_id), node_id, std::move(routes));
}

// auth_input may be more than the bare ID; extract_auth_id takes the registration ID out of it.
// The client lookup runs first, so a missing server or key is reported ahead of a missing ID.
CoreService::Task<std::string> Core::hs_register_node(std::string server_id, std::string user,
                                                      std::string auth_input) {
  Client client = inner_->api_client(server_id);
  std::string auth_id = headscale::extract_auth_id(auth_input);
  // An input with no recognizable ID fails at once with a configuration error, and no request is
  // sent.
  if (auth_id.empty()) throw CoreError::config("Keine Registrierungs-ID erkannt");
  return register_task(std::move(client), std::move(user), std::move(auth_id));
}

CoreService::Task<HsPolicy> Core::hs_policy(std::string server_id) {
  return policy_task(inner_->api_client(server_id));
}

// Unlike check_policy, this returns the HsPolicy the server hands back after setting it.
CoreService::Task<HsPolicy> Core::hs_set_policy(std::string server_id, std::string policy) {
  return set_policy_task(inner_->api_client(server_id), std::move(policy));
}

// Completes without a value; any failure reaches the caller as an exception from the awaited task.
CoreService::Task<void> Core::hs_check_policy(std::string server_id, std::string policy) {
  return check_policy_task(inner_->api_client(server_id), std::move(policy));
}

} // namespace tdw
