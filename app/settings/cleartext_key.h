#pragma once

// Whether a server URL makes the API key travel readable to anyone on the
// way: an http URL (as the core reads it: after trimming, it begins with
// "http://") whose host is neither a loopback address nor an address inside
// the tailnet (100.64.0.0/10, fd7a:115c:a1e0::/48, or a name under the
// tailnet's MagicDNS suffix), where the tailnet itself encrypts the traffic.
// A host it cannot read as one of those counts as outside.

#include <optional>
#include <string>
#include <string_view>

namespace tdw::app::cleartext_key {

bool exposed(std::string_view url, const std::optional<std::string>& magic_dns_suffix);

} // namespace tdw::app::cleartext_key
