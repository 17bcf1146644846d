#pragma once

// Keychain account names of stored credentials.

#include <string>

#include "models.h"

namespace tdw::keychain {

// "dev|{device key}|{kind}", "tag|{server}|{tag}|{kind}",
// "user|{server}|{user}|{kind}" or "srv|{server}|{kind}", the kind in its
// stored text. Parts are joined as they are: a "|" inside a part is not
// escaped.
std::string account_for(const CredentialScope& scope, ConnectKind kind);

} // namespace tdw::keychain
