#pragma once

// The core's shared records and enumerations: every value that crosses the
// core API, that config.json stores, or that the engine, the data sources, the
// launcher and demo mode hand each other. Plain values: copies are deep and
// equality compares every field in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tdw {

// Seconds since 1970-01-01 00:00:00 UTC.
using Time = std::int64_t;
using Port = std::uint16_t;

// Enumerators keep their declared order: the core API numbers them from 1.
enum class ConnectKind : std::uint8_t { Ssh, Vnc, Rdp, Web, Sftp };
enum class DeviceSource : std::uint8_t { Local, Api, Both };
enum class TerminalApp : std::uint8_t { Terminal, ITerm, Ghostty, Warp, Custom };
enum class VncHandler : std::uint8_t { Builtin, ScreenSharing, App };

struct WebLink {
  std::string title;
  std::string url; // may hold "{host}", "{ip}" and "{name}"
  bool operator==(const WebLink&) const = default;
};

struct DeviceMeta {
  std::optional<std::string> alias;
  std::string notes;
  std::optional<std::string> group;
  bool favorite = false;
  bool notify = false;
  std::optional<std::string> ssh_user;
  std::optional<Port> ssh_port;
  std::optional<Port> vnc_port;
  std::optional<Port> rdp_port;
  std::vector<WebLink> web_links;
  std::optional<ConnectKind> default_action;

  bool operator==(const DeviceMeta&) const = default;
  // True only when every field has its default value.
  bool is_default() const { return *this == DeviceMeta{}; }
};

struct PortStatus {
  Port port = 0;
  std::string service;
  bool open = false;
  std::optional<std::uint32_t> latency_ms;
  bool operator==(const PortStatus&) const = default;
};

struct Device {
  std::string key; // server id, "/", decimal node id
  std::string server_id;
  std::uint64_t node_id = 0;
  std::string name;
  std::string given_name;
  std::string hostname;
  std::string dns_name;
  std::optional<std::string> ipv4;
  std::optional<std::string> ipv6;
  std::string os;
  std::string user;
  std::optional<std::uint64_t> user_id;
  std::vector<std::string> tags;
  bool online = false;
  std::optional<Time> last_seen;
  std::optional<Time> created;
  std::optional<Time> expiry;
  bool expired = false;
  bool is_self = false;
  bool in_local_netmap = false;
  std::optional<std::string> cur_addr;
  std::optional<std::string> relay;
  bool exit_node_option = false;
  bool is_exit_node = false;
  std::vector<std::string> approved_routes;
  std::vector<std::string> available_routes;
  std::uint64_t rx_bytes = 0;
  std::uint64_t tx_bytes = 0;
  std::optional<std::string> register_method;
  DeviceSource source = DeviceSource::Local;
  std::vector<PortStatus> open_ports;
  std::optional<Time> probed_at;
  DeviceMeta meta;

  bool operator==(const Device&) const = default;
};

struct ServerProfile {
  std::string id;
  std::string name;
  std::string url;
  std::optional<std::string> headplane_url;
  bool has_api_key = false;
  bool operator==(const ServerProfile&) const = default;
};

struct ServerState {
  std::string server_id;
  std::string name;
  std::string url;
  std::optional<std::string> headplane_url;
  bool is_local_tailnet = false;
  bool api_configured = false;
  bool api_ok = false;
  std::optional<std::string> api_error;
  std::optional<std::string> version;
  std::uint32_t device_count = 0;
  std::uint32_t online_count = 0;
  bool operator==(const ServerState&) const = default;
};

struct LocalState {
  bool available = false;
  std::optional<std::string> cli_path;
  std::string backend_state;
  std::optional<std::string> tailnet;
  std::optional<std::string> control_url;
  std::optional<std::string> magic_dns_suffix;
  std::optional<std::string> self_name;
  std::optional<std::string> self_ip;
  std::optional<std::string> error;
  std::optional<std::string> version;
  bool operator==(const LocalState&) const = default;
};

struct Snapshot {
  std::vector<Device> devices;
  std::vector<ServerState> servers;
  LocalState local;
  Time updated_at = 0;
  bool operator==(const Snapshot&) const = default;
};

struct LocalProfile {
  std::string id;
  std::string tailnet;
  std::string account;
  bool active = false;
  bool operator==(const LocalProfile&) const = default;
};

struct Settings {
  TerminalApp terminal = TerminalApp::Terminal;
  std::string terminal_custom_command;
  VncHandler vnc_handler = VncHandler::Builtin;
  std::string vnc_app_path;
  std::string ssh_default_user;
  std::string ssh_extra_args;
  bool ssh_accept_new_host_keys = true;
  ConnectKind default_action = ConnectKind::Ssh;
  std::string tailscale_path;
  std::uint32_t refresh_interval_secs = 10;
  std::vector<Port> probe_ports{22, 80, 443, 3389, 5900, 5901, 8080, 8443, 9090};
  bool vnc_command_as_ctrl = true;
  std::uint8_t vnc_quality = 7;
  bool vnc_scale_to_fit = true;

  bool operator==(const Settings&) const = default;
  static Settings defaults() { return Settings{}; }
};

struct Credential {
  std::string username;
  std::string password;
  bool operator==(const Credential&) const = default;
};

namespace scope {
struct Device {
  std::string device_key;
  bool operator==(const Device&) const = default;
};
struct Tag {
  std::string server_id;
  std::string tag;
  bool operator==(const Tag&) const = default;
};
struct User {
  std::string server_id;
  std::string user;
  bool operator==(const User&) const = default;
};
struct Server {
  std::string server_id;
  bool operator==(const Server&) const = default;
};
} // namespace scope

// Where a credential applies. The alternatives keep their declared order.
using CredentialScope = std::variant<scope::Device, scope::Tag, scope::User, scope::Server>;

struct CredentialEntry {
  CredentialScope scope;
  ConnectKind kind = ConnectKind::Ssh;
  std::string username;
  bool operator==(const CredentialEntry&) const = default;
};

struct ResolvedCredential {
  Credential credential;
  CredentialScope scope;
  std::string source; // "Gerät", "Tag {}", "Benutzer {}" or "Server-Standard"
  bool operator==(const ResolvedCredential&) const = default;
};

struct ConnectOptions {
  std::optional<std::string> username;
  std::optional<Port> port;
  std::optional<std::string> url;
  bool operator==(const ConnectOptions&) const = default;
};

namespace outcome {
struct Launched {
  std::string description;
  bool operator==(const Launched&) const = default;
};
struct BuiltinVnc {
  std::string title;
  std::string host;
  Port port = 0;
  std::optional<std::string> username;
  std::optional<std::string> password;
  bool operator==(const BuiltinVnc&) const = default;
};
} // namespace outcome

using ConnectOutcome = std::variant<outcome::Launched, outcome::BuiltinVnc>;

struct PingResult {
  bool ok = false;
  std::string path; // "direct", "derp" or "peer-relay"
  std::optional<std::string> endpoint;
  std::optional<double> latency_ms;
  std::string raw;
  bool operator==(const PingResult&) const = default;
};

struct ServerTestResult {
  bool reachable = false;
  std::optional<std::string> version;
  std::optional<bool> api_ok;
  std::optional<std::uint32_t> node_count;
  std::string message;
  bool operator==(const ServerTestResult&) const = default;
};

struct HsUser {
  std::uint64_t id = 0;
  std::string name;
  std::string display_name;
  std::string email;
  std::string provider;
  std::optional<Time> created;
  bool operator==(const HsUser&) const = default;
};

struct HsPreAuthKey {
  std::uint64_t id = 0;
  std::string key;
  std::optional<std::string> user;
  std::optional<std::uint64_t> user_id;
  bool reusable = false;
  bool ephemeral = false;
  bool used = false;
  std::optional<Time> expiration;
  std::optional<Time> created;
  std::vector<std::string> acl_tags;
  bool expired = false;
  bool operator==(const HsPreAuthKey&) const = default;
};

struct NewPreAuthKey {
  std::optional<std::uint64_t> user_id;
  bool reusable = false;
  bool ephemeral = false;
  std::uint32_t expiration_hours = 0;
  std::vector<std::string> acl_tags;
  bool operator==(const NewPreAuthKey&) const = default;
};

struct HsApiKey {
  std::uint64_t id = 0;
  std::string prefix;
  std::optional<Time> expiration;
  std::optional<Time> created;
  std::optional<Time> last_seen;
  bool expired = false;
  bool operator==(const HsApiKey&) const = default;
};

struct HsPolicy {
  std::string policy;
  std::optional<Time> updated_at;
  bool operator==(const HsPolicy&) const = default;
};

struct JoinCommands {
  std::string linux;
  std::string macos;
  std::string windows;
  std::string tailscale_up;
  bool operator==(const JoinCommands&) const = default;
};

// Stored texts of the enumerations (config.json, keychain account names).
const char* stored_text(ConnectKind kind);
const char* stored_text(TerminalApp app);
const char* stored_text(VncHandler handler);
std::optional<ConnectKind> connect_kind_from_stored(std::string_view text);
std::optional<TerminalApp> terminal_app_from_stored(std::string_view text);
std::optional<VncHandler> vnc_handler_from_stored(std::string_view text);

// "{server id}/{node id}" with the node id in decimal.
std::string device_key(std::string_view server_id, std::uint64_t node_id);

} // namespace tdw
