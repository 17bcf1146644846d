#pragma once

#include <string>

namespace tdw::http {

// Where a request goes, taken apart from its absolute URL.
struct Target {
  bool tls = false;
  std::string host;        // name or address, IPv6 without brackets
  bool host_is_ip = false; // an address literal: no SNI, IP check in place of the name check
  std::string port;        // decimal
  std::string host_header; // as sent in "Host": brackets for IPv6, port when not the scheme's default
  std::string path;        // origin-form request target: path and query, at least "/"
  std::string pool_key;    // connections are shared between requests of equal key
};

// Throws CoreError (HttpFailure::Other) for a URL that is not an absolute
// http or https URL with a host and a usable port.
Target parse_target(const std::string& url);

} // namespace tdw::http
