#pragma once

// The records of a Headscale server's administration (tidewell_core/admin.h):
// users, pre-auth keys, API keys, the ACL policy and the commands that join
// a device.

#include "tidewell/hash.h"
#include "tidewell/snapshot.h"
#include "tidewell_core/admin.h"

namespace tdw::bindings {

using tdw::HsUser;
using tdw::HsPreAuthKey;
using tdw::NewPreAuthKey;
using tdw::HsApiKey;
using tdw::HsPolicy;
using tdw::JoinCommands;

} // namespace tdw::bindings

TDW_BINDINGS_HASHABLE(tdw::bindings::HsUser)
TDW_BINDINGS_HASHABLE(tdw::bindings::HsPreAuthKey)
TDW_BINDINGS_HASHABLE(tdw::bindings::NewPreAuthKey)
TDW_BINDINGS_HASHABLE(tdw::bindings::HsApiKey)
TDW_BINDINGS_HASHABLE(tdw::bindings::HsPolicy)
TDW_BINDINGS_HASHABLE(tdw::bindings::JoinCommands)
