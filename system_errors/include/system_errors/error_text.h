#pragma once

// The German text of an error number (errno) of the system, for every message
// that names why a system call failed. The system's own texts (strerror) are
// English; these are not.

#include <string>

namespace tdw::system_errors {

// "Verbindung abgelehnt" for ECONNREFUSED and the like; for a number without
// a text of its own "Systemfehler (Code N)".
std::string describe(int code);

// The text with its number, "Kein Speicherplatz mehr frei (Code 28)"; for a
// number without a text of its own "Systemfehler (Code N)".
std::string describe_with_code(int code);

} // namespace tdw::system_errors
