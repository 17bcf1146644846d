#pragma once

// The eighteen demonstration devices and the snapshot that demo mode shows in
// place of the tailnet.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models.h"

namespace tdw::demo {

struct OpenPort {
  Port port = 0;
  std::uint32_t latency_ms = 0;
};

// One demonstration device.
struct D {
  std::optional<std::string> alias;           // default alias of its metadata
  std::optional<std::string> group;           // default group of its metadata
  std::optional<std::string> current_address; // outside endpoint while online
  std::string server;                         // "kunden" or "labor"
  std::string host;                           // host name, also the given name
  std::string os;
  std::string user;
  std::vector<std::string> tags;
  std::vector<OpenPort> ports;
  std::string relay;
  std::vector<std::string> routes; // approved and available
  std::uint64_t node = 0;
  std::uint64_t seen_ago = 0; // seconds since the last contact of an offline device
  bool online = false;
  bool favorite = false; // default of both the favourite and the notify flag
  bool expired = false;
  bool is_self = false;
};

// The demonstration table, always in the same order.
std::vector<D> devices();

// The metadata a demonstration device shows while none is stored for it
// (its default alias and group, its favourite and notify flags, notes for
// the reception PC); none for a key that names no demonstration device.
std::optional<DeviceMeta> device_meta(std::string_view device_key);

// The demonstration snapshot at the current time: the table's devices with
// the stored metadata of `device_meta` laid over them (a stored entry replaces
// the demonstration metadata whole), sorted by lower-cased display name; the
// states of the servers "kunden" and "labor", whose URLs come from `servers`;
// and a simulated local client.
Snapshot snapshot(const std::vector<ServerProfile>& servers,
                  const std::map<std::string, DeviceMeta>& device_meta);

} // namespace tdw::demo
