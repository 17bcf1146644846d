#pragma once

// What demo mode answers in place of the engine's and the launcher's real
// work: the demonstration configuration, the login profiles, ping, connect
// and the port probe of one device. None of them fails, blocks or keeps state.

#include <cstdint>
#include <vector>

#include "models.h"

namespace tdw::demo {

// The parts of the demonstration configuration that differ from a new one;
// its device metadata and credential index are empty.
struct DemoConfig {
  std::uint32_t version = 1;
  bool onboarded = true;
  std::vector<ServerProfile> servers;
  Settings settings;
  bool operator==(const DemoConfig&) const = default;
};

// Two profiles, "kunden" and "labor", both claiming an API key; the default
// settings with the SSH user "admin"; marked as onboarded.
DemoConfig config();

// The simulated local client's login profiles.
std::vector<LocalProfile> profiles();

// A ping answer: direct to the current address when the device has one,
// else through the relay. The caller waits its 600 ms before.
PingResult ping(const Device& device);

// The built-in viewer on 127.0.0.1 and vnc_port() for a VNC connect with the
// built-in handler; every other connect only describes what would start.
ConnectOutcome connect(const Device& device, ConnectKind kind, const Settings& settings);

// The device's stored open ports: demo addresses are never probed.
std::vector<PortStatus> probe_device(const Device& device);

} // namespace tdw::demo
