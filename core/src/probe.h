#pragma once

#include "models.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::probe {

// The service that a port number usually stands for ("SSH", "VNC", …; "TCP"
// for ports without a name).
std::string service_name(Port port);

// One TCP connect to `host` (address or DNS name) and `port`. The time-out
// covers name resolution and every connection attempt. Never fails: every
// failure is a closed port, and so is text that names no host (empty or
// white space only), which is never looked up. An open port carries the
// time taken in whole milliseconds.
boost::asio::awaitable<PortStatus> probe_port(std::string host, Port port, std::chrono::milliseconds timeout);

// probe_port for every entry of `ports` at once; results in the order of
// `ports` (repeats probed and listed again).
boost::asio::awaitable<std::vector<PortStatus>> probe_ports(std::string host, std::vector<Port> ports,
                                                           std::chrono::milliseconds timeout);

// One probe's result with what made a closed port closed, for callers that
// must tell a host saying "nothing listens here" from one that is asleep.
struct PortAnswer {
  PortStatus status;
  // The host answered that nothing listens on the port: the connection was
  // refused or reset. False for an open port, and for one closed because
  // the time ran out, the host was unreachable or its name did not resolve.
  bool refused = false;
};

// probe_ports, each result with its cause.
boost::asio::awaitable<std::vector<PortAnswer>> probe_port_answers(std::string host, std::vector<Port> ports,
                                                                  std::chrono::milliseconds timeout);

} // namespace tdw::probe
