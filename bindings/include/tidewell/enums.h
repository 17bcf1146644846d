#pragma once

// The plain enumerations of the core API (tidewell_core/enums.h). Enumerators
// keep their declared order: the core API numbers them from 1.

#include "tidewell_core/enums.h"

namespace tdw::bindings {

using tdw::ConnectKind;
using tdw::DeviceSource;
using tdw::TerminalApp;
using tdw::VncHandler;

} // namespace tdw::bindings
