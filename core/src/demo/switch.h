#pragma once

// The environment switch of demo mode and the loopback port of its viewer.

#include "models.h"

namespace tdw::demo {

// TDW_DEMO is exactly "1", or "true" in any ASCII letter case. Read at every
// call; the core asks once, when it is created.
bool enabled();

// TDW_DEMO_VNC_PORT as a whole decimal number from 0 to 65535 with at most
// one leading "+"; anything else, or no variable, gives 5999.
Port vnc_port();

} // namespace tdw::demo
