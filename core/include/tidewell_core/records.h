#pragma once

// Every record and enumeration of the core API, defined once for the core and
// for the user interface's bindings. These headers depend on the standard
// library only.

#include "tidewell_core/admin.h"
#include "tidewell_core/enums.h"
#include "tidewell_core/settings.h"
#include "tidewell_core/snapshot.h"
#include "tidewell_core/vnc.h"
