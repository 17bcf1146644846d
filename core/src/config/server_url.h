#pragma once

// Server URL normalisation and the host-and-port key under which two server
// URLs count as the same server.

#include <string>
#include <string_view>

namespace tdw::config {

// Trims, drops trailing "/" and puts "https://" in front unless the text
// begins with "http://" or "https://" (lower case only).
std::string normalize_url(std::string_view text);

// Lower-cased host and port of the normalised URL, without its default port.
std::string url_authority(std::string_view text);

} // namespace tdw::config
