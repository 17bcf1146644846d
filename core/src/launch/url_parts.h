#pragma once

// Writers of the URL parts that the launcher builds.

#include <optional>
#include <string>
#include <string_view>

namespace tdw::launch {

// Percent-encodes UTF-8 bytes: ASCII letters, digits and "-._~" stay, every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// The user-information part of a URL including its closing "@", or empty:
// "user:pass@", "user@", ":pass@" (an empty password still counts as one).
std::string userinfo(const std::optional<std::string>& user, const std::optional<std::string>& password);

// A host as it stands in a URL: an IPv6 literal gets brackets.
std::string host_for_url(std::string_view host);

// The text with the user-information part of every URL in it removed
// ("vnc://alice@host" becomes "vnc://host"), for texts shown to the user.
std::string strip_userinfo(std::string_view text);

} // namespace tdw::launch
