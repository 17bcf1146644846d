#pragma once

// How devices and scopes read in lists: the search rule, labels, service
// tests and sort keys shared by every window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tidewell/records.h"

namespace tdw::app {

using bindings::CredentialScope;
using bindings::Device;

// The search text trimmed of spaces and tabs (not line breaks) and lower-cased.
std::string normalisedSearch(std::string_view search);

// Every space-separated token of the trimmed, lower-cased search text occurs
// in one of the device's searched fields; a blank search matches everything.
bool matches(const Device& device, std::string_view search);

// The display name of the device's operating system ("macOS", "Linux", …, "–").
std::string osLabel(const Device& device);
// The user of an untagged device, else its tags without "tag:", joined with ", ".
std::string ownerLabel(const Device& device);

bool hasSSH(const Device& device);
bool hasVNC(const Device& device);
bool hasRDP(const Device& device);
// An open web port, or a stored web link.
bool hasWeb(const Device& device);

// The status column's key: the largest value when online, else last seen, else 0.
std::int64_t sortLastSeen(const Device& device);
// The address column's key: zero-padded IPv4, else IPv6, else "~".
std::string sortIP(const Device& device);

// The server a credential scope belongs to.
std::optional<std::string> scopeServerId(const CredentialScope& scope);

// Lower-cases UTF-8 text (full Unicode; ASCII without a detour).
std::string lowerText(std::string_view text);

} // namespace tdw::app
