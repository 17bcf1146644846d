#pragma once

// The data of a credential item: compact UTF-8 JSON
// {"username":"…","password":"…"}.

#include <optional>
#include <string>
#include <string_view>

#include "models.h"

namespace tdw::keychain {

// "username" first, no whitespace, strings escaped like config.json's writer.
std::string encode_credential(const Credential& credential);

// One JSON object with the string members "username" and "password" in any
// order, other members ignored, whitespace around tokens allowed. Anything
// else (not UTF-8, not JSON, a member missing, of the wrong type or given
// twice, trailing data) gives none.
std::optional<Credential> decode_credential(std::string_view data);

} // namespace tdw::keychain
