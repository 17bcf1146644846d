#pragma once

#include <optional>
#include <string_view>

#include "launch/engine_view.h"
#include "models.h"

namespace tdw::launch {

// Turns a device of the last snapshot and a connection kind into a started
// terminal, viewer, browser or file-transfer session, or into the values for
// the built-in viewer. With `copy_key` (kind ssh) the terminal installs the
// user's public key instead of opening a shell; nothing is started unless
// the user's SSH agent lists a key (`agent_has_key`, asked by the caller,
// which can wait for the agent without holding a thread) or ~/.ssh holds a
// public key. A URL opener still running when its start has been judged
// stays watched in the engine's launch watch. Throws NotFound (no device, no
// usable address), Config (launch folder or script) or Launch (a program
// that could not be started, no key to copy).
ConnectOutcome connect(EngineView& engine, std::string_view device_key, ConnectKind kind,
                       const std::optional<ConnectOptions>& options, bool copy_key, bool agent_has_key = false);

} // namespace tdw::launch
