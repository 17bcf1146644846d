#pragma once

// The value types behind the wire names of the interface table
// (tidewell_core_exports.def): single values under their own names, Opt<X>
// for an optional X and <X>List for a list of X (TextList: a list of texts).

#include <optional>
#include <string>
#include <vector>

#include "tidewell_core/records.h"

namespace tdw::wire {

using tdw::ConnectKind;
using tdw::ConnectOutcome;
using tdw::Credential;
using tdw::CredentialScope;
using tdw::DeviceMeta;
using tdw::HsPolicy;
using tdw::HsPreAuthKey;
using tdw::HsUser;
using tdw::JoinCommands;
using tdw::NewPreAuthKey;
using tdw::PingResult;
using tdw::ServerProfile;
using tdw::ServerTestResult;
using tdw::Settings;
using tdw::Snapshot;
using tdw::vnc::VncConfig;
using tdw::vnc::VncEvent;
using tdw::vnc::VncStats;
using OptConnectOptions = std::optional<ConnectOptions>;
using OptCredential = std::optional<Credential>;
using OptFrameUpdate = std::optional<vnc::FrameUpdate>;
using OptResolvedCredential = std::optional<ResolvedCredential>;
using OptSnapshot = std::optional<Snapshot>;
using OptText = std::optional<std::string>;
using CredentialEntryList = std::vector<CredentialEntry>;
using HsApiKeyList = std::vector<HsApiKey>;
using HsPreAuthKeyList = std::vector<HsPreAuthKey>;
using HsUserList = std::vector<HsUser>;
using LocalProfileList = std::vector<LocalProfile>;
using PortStatusList = std::vector<PortStatus>;
using ServerProfileList = std::vector<ServerProfile>;
using TextList = std::vector<std::string>;

} // namespace tdw::wire
