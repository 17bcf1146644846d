#pragma once

// The wire layout of every record and enumeration: the fields of each record
// in declared order, which is their order on the wire, and the number of
// cases of each enumeration. The codec and the hashes walk these lists; the
// bindings' layout test holds them field by field against the core's own.

#include "byte_codec.h"
#include "tidewell/errors.h"
#include "tidewell/records.h"

namespace tdw::bindings {

// Every record: a name for the field lists below, and its type.
#define TDW_BINDINGS_RECORD_TYPES(X) \
  X(WebLink, WebLink) \
  X(DeviceMeta, DeviceMeta) \
  X(PortStatus, PortStatus) \
  X(Device, Device) \
  X(ServerState, ServerState) \
  X(LocalState, LocalState) \
  X(Snapshot, Snapshot) \
  X(Settings, Settings) \
  X(ServerProfile, ServerProfile) \
  X(LocalProfile, LocalProfile) \
  X(ConnectOptions, ConnectOptions) \
  X(Credential, Credential) \
  X(ScopeDevice, scope::Device) \
  X(ScopeTag, scope::Tag) \
  X(ScopeUser, scope::User) \
  X(ScopeServer, scope::Server) \
  X(CredentialEntry, CredentialEntry) \
  X(ResolvedCredential, ResolvedCredential) \
  X(OutcomeLaunched, outcome::Launched) \
  X(OutcomeBuiltinVnc, outcome::BuiltinVnc) \
  X(PingResult, PingResult) \
  X(ServerTestResult, ServerTestResult) \
  X(HsUser, HsUser) \
  X(HsPreAuthKey, HsPreAuthKey) \
  X(NewPreAuthKey, NewPreAuthKey) \
  X(HsApiKey, HsApiKey) \
  X(HsPolicy, HsPolicy) \
  X(JoinCommands, JoinCommands) \
  X(VncConfig, VncConfig) \
  X(VncStats, VncStats) \
  X(FrameUpdate, FrameUpdate) \
  X(EventConnected, event::Connected) \
  X(EventResized, event::Resized) \
  X(EventFrameReady, event::FrameReady) \
  X(EventCursor, event::Cursor) \
  X(EventClipboard, event::Clipboard) \
  X(EventBell, event::Bell) \
  X(EventCredentialsRequired, event::CredentialsRequired) \
  X(EventDisconnected, event::Disconnected)

// The fields of each record in declared order.
#define TDW_BINDINGS_FIELDS_WebLink(F) F(title) F(url)
#define TDW_BINDINGS_FIELDS_DeviceMeta(F) \
  F(alias) F(notes) F(group) F(favorite) F(notify) F(ssh_user) F(ssh_port) F(vnc_port) \
  F(rdp_port) F(web_links) F(default_action)
#define TDW_BINDINGS_FIELDS_PortStatus(F) F(port) F(service) F(open) F(latency_ms)
#define TDW_BINDINGS_FIELDS_Device(F) \
  F(key) F(server_id) F(node_id) F(name) F(given_name) F(hostname) F(dns_name) F(ipv4) F(ipv6) \
  F(os) F(user) F(user_id) F(tags) F(online) F(last_seen) F(created) F(expiry) F(expired) \
  F(is_self) F(in_local_netmap) F(cur_addr) F(relay) F(exit_node_option) F(is_exit_node) \
  F(approved_routes) F(available_routes) F(rx_bytes) F(tx_bytes) F(register_method) F(source) \
  F(open_ports) F(probed_at) F(meta)
#define TDW_BINDINGS_FIELDS_ServerState(F) \
  F(server_id) F(name) F(url) F(headplane_url) F(is_local_tailnet) F(api_configured) F(api_ok) \
  F(api_error) F(version) F(device_count) F(online_count)
#define TDW_BINDINGS_FIELDS_LocalState(F) \
  F(available) F(cli_path) F(backend_state) F(tailnet) F(control_url) F(magic_dns_suffix) \
  F(self_name) F(self_ip) F(error) F(version)
#define TDW_BINDINGS_FIELDS_Snapshot(F) F(devices) F(servers) F(local) F(updated_at)
#define TDW_BINDINGS_FIELDS_Settings(F) \
  F(terminal) F(terminal_custom_command) F(vnc_handler) F(vnc_app_path) F(ssh_default_user) \
  F(ssh_extra_args) F(ssh_accept_new_host_keys) F(default_action) F(tailscale_path) \
  F(refresh_interval_secs) F(probe_ports) F(vnc_command_as_ctrl) F(vnc_quality) \
  F(vnc_scale_to_fit)
#define TDW_BINDINGS_FIELDS_ServerProfile(F) F(id) F(name) F(url) F(headplane_url) F(has_api_key)
#define TDW_BINDINGS_FIELDS_LocalProfile(F) F(id) F(tailnet) F(account) F(active)
#define TDW_BINDINGS_FIELDS_ConnectOptions(F) F(username) F(port) F(url)
#define TDW_BINDINGS_FIELDS_Credential(F) F(username) F(password)
#define TDW_BINDINGS_FIELDS_ScopeDevice(F) F(device_key)
#define TDW_BINDINGS_FIELDS_ScopeTag(F) F(server_id) F(tag)
#define TDW_BINDINGS_FIELDS_ScopeUser(F) F(server_id) F(user)
#define TDW_BINDINGS_FIELDS_ScopeServer(F) F(server_id)
#define TDW_BINDINGS_FIELDS_CredentialEntry(F) F(scope) F(kind) F(username)
#define TDW_BINDINGS_FIELDS_ResolvedCredential(F) F(credential) F(scope) F(source)
#define TDW_BINDINGS_FIELDS_OutcomeLaunched(F) F(description)
#define TDW_BINDINGS_FIELDS_OutcomeBuiltinVnc(F) F(title) F(host) F(port) F(username) F(password)
#define TDW_BINDINGS_FIELDS_PingResult(F) F(ok) F(path) F(endpoint) F(latency_ms) F(raw)
#define TDW_BINDINGS_FIELDS_ServerTestResult(F) \
  F(reachable) F(version) F(api_ok) F(node_count) F(message)
#define TDW_BINDINGS_FIELDS_HsUser(F) F(id) F(name) F(display_name) F(email) F(provider) F(created)
#define TDW_BINDINGS_FIELDS_HsPreAuthKey(F) \
  F(id) F(key) F(user) F(user_id) F(reusable) F(ephemeral) F(used) F(expiration) F(created) \
  F(acl_tags) F(expired)
#define TDW_BINDINGS_FIELDS_NewPreAuthKey(F) \
  F(user_id) F(reusable) F(ephemeral) F(expiration_hours) F(acl_tags)
#define TDW_BINDINGS_FIELDS_HsApiKey(F) \
  F(id) F(prefix) F(expiration) F(created) F(last_seen) F(expired)
#define TDW_BINDINGS_FIELDS_HsPolicy(F) F(policy) F(updated_at)
#define TDW_BINDINGS_FIELDS_JoinCommands(F) F(linux) F(macos) F(windows) F(tailscale_up)
#define TDW_BINDINGS_FIELDS_VncConfig(F) \
  F(host) F(port) F(username) F(password) F(quality) F(shared) F(encoding)
#define TDW_BINDINGS_FIELDS_VncStats(F) \
  F(encoding) F(updates_per_sec) F(kbit_per_sec) F(total_bytes) F(latency_ms)
#define TDW_BINDINGS_FIELDS_FrameUpdate(F) \
  F(x) F(y) F(width) F(height) F(fb_width) F(fb_height) F(pixels)
#define TDW_BINDINGS_FIELDS_EventConnected(F) F(width) F(height) F(name) F(security)
#define TDW_BINDINGS_FIELDS_EventResized(F) F(width) F(height)
#define TDW_BINDINGS_FIELDS_EventFrameReady(F)
#define TDW_BINDINGS_FIELDS_EventCursor(F) F(width) F(height) F(hotspot_x) F(hotspot_y) F(rgba)
#define TDW_BINDINGS_FIELDS_EventClipboard(F) F(text)
#define TDW_BINDINGS_FIELDS_EventBell(F)
#define TDW_BINDINGS_FIELDS_EventCredentialsRequired(F) F(needs_username) F(message)
#define TDW_BINDINGS_FIELDS_EventDisconnected(F) F(reason) F(auth_failed)

#define TDW_BINDINGS_VISIT_FIELD(name) f(r.name);
#define TDW_BINDINGS_DEFINE_LAYOUT(Name, Type)                        \
  template <>                                                         \
  struct Layout<Type> {                                               \
    template <class R, class F>                                       \
    static void each([[maybe_unused]] R& r, [[maybe_unused]] F&& f) { \
      TDW_BINDINGS_FIELDS_##Name(TDW_BINDINGS_VISIT_FIELD)            \
    }                                                                 \
  };
TDW_BINDINGS_RECORD_TYPES(TDW_BINDINGS_DEFINE_LAYOUT)
#undef TDW_BINDINGS_DEFINE_LAYOUT
#undef TDW_BINDINGS_VISIT_FIELD

#define TDW_BINDINGS_ENUM_COUNT(Type, count)       \
  template <>                                      \
  struct EnumCount<Type> {                         \
    static constexpr std::int32_t value = count;   \
  };
TDW_BINDINGS_ENUM_COUNT(ConnectKind, 5)
TDW_BINDINGS_ENUM_COUNT(DeviceSource, 3)
TDW_BINDINGS_ENUM_COUNT(TerminalApp, 5)
TDW_BINDINGS_ENUM_COUNT(VncHandler, 3)
TDW_BINDINGS_ENUM_COUNT(ErrorKind, 9)
#undef TDW_BINDINGS_ENUM_COUNT

// An error as the core sends it: its kind's tag (1 to 9) and its display
// text. The user interface never sends one.
template <>
struct Codec<CoreError> {
  static CoreError read(ByteReader& r) {
    const ErrorKind kind = decode<ErrorKind>(r);
    return CoreError(kind, decode<std::string>(r));
  }
};

} // namespace tdw::bindings
