#pragma once

// Every record and enumeration of the core API, as the user interface holds them.

#include "tidewell/admin.h"
#include "tidewell/enums.h"
#include "tidewell/settings.h"
#include "tidewell/snapshot.h"
#include "tidewell/vnc.h"
