#pragma once

// The records outside the snapshot tree (tidewell_core/settings.h): settings
// with the core's defaults, server and login profiles, credentials and their
// scopes, connect options and outcomes, ping and server test results.

#include "tidewell/enums.h"
#include "tidewell/hash.h"
#include "tidewell_core/settings.h"

namespace tdw::bindings {

using tdw::Settings;
using tdw::ServerProfile;
using tdw::LocalProfile;
using tdw::ConnectOptions;
using tdw::Credential;
namespace scope {
using tdw::scope::Device;
using tdw::scope::Tag;
using tdw::scope::User;
using tdw::scope::Server;
} // namespace scope
using tdw::CredentialScope;
using tdw::CredentialEntry;
using tdw::ResolvedCredential;
namespace outcome {
using tdw::outcome::Launched;
using tdw::outcome::BuiltinVnc;
} // namespace outcome
using tdw::ConnectOutcome;
using tdw::PingResult;
using tdw::ServerTestResult;

} // namespace tdw::bindings

TDW_BINDINGS_HASHABLE(tdw::bindings::Settings)
TDW_BINDINGS_HASHABLE(tdw::bindings::ServerProfile)
TDW_BINDINGS_HASHABLE(tdw::bindings::LocalProfile)
TDW_BINDINGS_HASHABLE(tdw::bindings::ConnectOptions)
TDW_BINDINGS_HASHABLE(tdw::bindings::Credential)
TDW_BINDINGS_HASHABLE(tdw::bindings::scope::Device)
TDW_BINDINGS_HASHABLE(tdw::bindings::scope::Tag)
TDW_BINDINGS_HASHABLE(tdw::bindings::scope::User)
TDW_BINDINGS_HASHABLE(tdw::bindings::scope::Server)
TDW_BINDINGS_HASHABLE(tdw::bindings::CredentialEntry)
TDW_BINDINGS_HASHABLE(tdw::bindings::ResolvedCredential)
TDW_BINDINGS_HASHABLE(tdw::bindings::outcome::Launched)
TDW_BINDINGS_HASHABLE(tdw::bindings::outcome::BuiltinVnc)
TDW_BINDINGS_HASHABLE(tdw::bindings::PingResult)
TDW_BINDINGS_HASHABLE(tdw::bindings::ServerTestResult)
