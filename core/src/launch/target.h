#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models.h"

namespace tdw::launch {

// The address to connect to: the device's IPv4 address, else its IPv6
// address, else its DNS name when that is not empty.
std::optional<std::string> device_address(const Device& device);

// Whether a host or user name may be handed to another program as an
// argument: it must not begin with "-" (it would be read as an option) and
// must hold no white space or control characters.
bool is_safe_word(std::string_view word);

// Throw when the word is unsafe: NotFound "Gerät hat keine gültige Adresse"
// for a host, Launch "Ungültiger Benutzername" for a user.
void require_safe_host(std::string_view host);
void require_safe_user(std::string_view user);

} // namespace tdw::launch
