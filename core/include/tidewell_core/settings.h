#pragma once

// The records outside the snapshot tree: settings, server and login profiles,
// credentials and their scopes, connect options and outcomes, ping and server
// test results. Plain values; fields in declared order, which is also their
// order on the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tidewell_core/enums.h"
#include "tidewell_core/snapshot.h"

namespace tdw {

// The settings the core stores, with the core's defaults.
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
  std::vector<Port> probe_ports{22, 80, 443, 3389, 5900, 5901, 8080, 8443, 9090}; // order matters
  bool vnc_command_as_ctrl = true;
  std::uint8_t vnc_quality = 7;
  bool vnc_scale_to_fit = true;

  bool operator==(const Settings&) const = default;
  static Settings defaults() { return Settings{}; }
};

// One stored Headscale server; a new profile carries an empty id until
// save_server returns it with the id the core gave it.
struct ServerProfile {
  std::string id;
  std::string name;
  std::string url;
  std::optional<std::string> headplane_url;
  bool has_api_key = false;
  bool operator==(const ServerProfile&) const = default;
};

// One login profile of the local client.
struct LocalProfile {
  std::string id;
  std::string tailnet;
  std::string account;
  bool active = false;
  bool operator==(const LocalProfile&) const = default;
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

// Where a stored credential applies. The alternatives keep their declared order.
using CredentialScope = std::variant<scope::Device, scope::Tag, scope::User, scope::Server>;

// One stored credential, listed without its password.
struct CredentialEntry {
  CredentialScope scope;
  ConnectKind kind = ConnectKind::Ssh;
  std::string username;
  bool operator==(const CredentialEntry&) const = default;
};

// The credential that applies to a device, with the scope that supplied it.
struct ResolvedCredential {
  Credential credential;
  CredentialScope scope;
  std::string source; // "Gerät", "Tag {}", "Benutzer {}" or "Server-Standard"
  bool operator==(const ResolvedCredential&) const = default;
};

// Overrides of one connect; an absent field overrides nothing.
struct ConnectOptions {
  std::optional<std::string> username;
  std::optional<Port> port;
  std::optional<std::string> url;
  bool operator==(const ConnectOptions&) const = default;
};

namespace outcome {
// An outside application was started; the description is the German text to show.
struct Launched {
  std::string description;
  bool operator==(const Launched&) const = default;
};
// Nothing was started: the built-in viewer is to connect.
struct BuiltinVnc {
  std::string title;
  std::string host;
  Port port = 0;
  std::optional<std::string> username;
  std::optional<std::string> password;
  bool operator==(const BuiltinVnc&) const = default;
};
} // namespace outcome

// The result of a connect. The alternatives keep their declared order.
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
  std::optional<bool> api_ok; // absent, false and true are three answers
  std::optional<std::uint32_t> node_count;
  std::string message; // German summary
  bool operator==(const ServerTestResult&) const = default;
};

} // namespace tdw
