#pragma once

// The German text of a failed system, network, HTTP or TLS call's error code,
// for every message that names why such a call failed. The libraries' own
// texts (error_code::message) are English and never reach the user.

#include <boost/system/error_code.hpp>

#include <string>
#include <system_error>

namespace tdw {

// The system's numbers by the table of system_errors::describe ("Verbindung
// abgelehnt"); name resolution, the end of a stream, HTTP and TLS failures by
// texts of their own; any other code "Unerwarteter Fehler ({category} {N})".
std::string error_text(const boost::system::error_code& code);
std::string error_text(const std::error_code& code);

// Whether the code is an error number of the system.
bool is_system_error(const std::error_code& code);
// The system's error number that the code stands for, 0 for a code of another
// kind. (A standard code that Boost carries has a value of Boost's making.)
int system_error_number(const boost::system::error_code& code);

} // namespace tdw
