#pragma once

// The device list as tdw prints it: a German heading line, then one line
// per device in the snapshot's order, the fields separated by tabs: name,
// IPv4 address, "online" or "offline", operating system and server. A
// missing address or system reads "–". The texts come from the servers:
// each passes through `plain`, the core's removal of control characters, so
// that every device stays one line of its own and nothing reaches the
// terminal as a command.

#include <functional>
#include <string>

#include "tidewell/snapshot.h"

namespace tdw::helper {

using PlainText = std::function<std::string(const std::string& text)>;

std::string deviceTable(const bindings::Snapshot& snapshot, const PlainText& plain);

} // namespace tdw::helper
