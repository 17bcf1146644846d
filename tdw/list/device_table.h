#pragma once

// The device list as tdw prints it: a German heading line, then one line
// per device in the snapshot's order, the fields separated by tabs: name,
// IPv4 address, "online" or "offline", operating system and server. A
// missing address or system reads "–". Control characters in the texts
// (which come from the servers) become blanks, so that every device stays
// one line of its own and nothing reaches the terminal as a command.

#include <string>

#include "tidewell/snapshot.h"

namespace tdw::helper {

std::string deviceTable(const bindings::Snapshot& snapshot);

} // namespace tdw::helper
