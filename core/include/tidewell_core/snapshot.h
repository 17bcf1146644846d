#pragma once

// The snapshot tree: the merged devices, the servers' states and the local
// client's state. Plain values: copies are deep and equality compares every
// field in declared order, which is also their order on the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewell_core/enums.h"

namespace tdw {

// Seconds since 1970-01-01 00:00:00 UTC.
using Time = std::int64_t;
using Port = std::uint16_t;

struct WebLink {
  std::string title;
  std::string url; // may hold "{host}", "{ip}" and "{name}"; the core fills them in
  bool operator==(const WebLink&) const = default;
};

// The user's metadata of one device.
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

// One probed TCP port.
struct PortStatus {
  Port port = 0;
  std::string service;
  bool open = false;
  std::optional<std::uint32_t> latency_ms;
  bool operator==(const PortStatus&) const = default;
};

// One merged tailnet device.
struct Device {
  std::string key; // server id, "/", decimal node id
  std::string server_id;
  std::uint64_t node_id = 0;
  std::string name; // the alias when one is set and not blank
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

// One server's state in a snapshot ("local" for the local tailnet's pseudo-server).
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

// The local Tailscale client's state.
struct LocalState {
  bool available = false;
  std::optional<std::string> cli_path;
  std::string backend_state;
  std::optional<std::string> tailnet;
  std::optional<std::string> control_url;
  std::optional<std::string> magic_dns_suffix;
  std::optional<std::string> self_name;
  std::optional<std::string> self_ip;
  std::optional<std::string> error; // German text of the client's problem
  std::optional<std::string> version;
  bool operator==(const LocalState&) const = default;
};

// What one refresh or probe returns.
struct Snapshot {
  std::vector<Device> devices;
  std::vector<ServerState> servers;
  LocalState local;
  Time updated_at = 0;
  bool operator==(const Snapshot&) const = default;
};

} // namespace tdw
