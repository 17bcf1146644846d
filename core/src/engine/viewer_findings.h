#pragma once

#include "engine/inner.h"
#include "vnc/port_reports.h"

namespace tdw::engine {

// Takes what the built-in viewer's sessions learn about VNC ports as
// findings of the devices at the session's address: a login is a fresh
// finding, a connection refused (or reset) at the port drops the port's
// finding; one that found no answer in time keeps it.
// The findings are saved on the blocking pool. Heard while the returned
// subscription lives; the engine state is not kept alive by it.
vnc::PortReportSubscription listen_to_viewers(const InnerPtr& inner);

} // namespace tdw::engine
