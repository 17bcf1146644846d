#pragma once

// The parts of the program's own model around a started core (or around
// none yet, for a core that arrives later through `AppModel::takeCore`): the
// system clock and desktop notifications. On the main thread.

#include "model/app_model.h"

namespace tdw::app {

AppModel::Parts realModelParts(AppModel::CoreStart start);

} // namespace tdw::app
