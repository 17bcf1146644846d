#pragma once

// What a user asks of tdw on the command line (any call that is not ssh's
// password question, see invocation.h), and the usage text.
//
//   tdw ssh|vnc|rdp|web|sftp NAME   the running Tidewell connects the device
//   tdw list                        the device list of one refresh
//   tdw, tdw help, tdw --help       the usage
//
// Anything else (an unknown command, a missing or empty name, a word too
// many) is misuse, with one German sentence that names what is wrong.

#include <string>
#include <variant>

namespace tdw::helper {

namespace command {
struct Help {};
struct List {};
// A device action: `action` is the URL action ("ssh", "vnc", …), `device`
// the name, key or IPv4 address the user gave.
struct Connect {
  std::string action;
  std::string device;
};
struct Misuse {
  std::string problem;
};
} // namespace command

using Command = std::variant<command::Help, command::List, command::Connect, command::Misuse>;

Command parseCommand(int argc, const char* const* argv);

// The short German usage, several lines, each ending in a line feed.
const char* usageText();

} // namespace tdw::helper
