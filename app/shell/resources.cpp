#include "shell/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource function, which lives in the global
// namespace.
static void initBundledResources() { Q_INIT_RESOURCE(resources); }

namespace tdw::app {

void initResources() { initBundledResources(); }

} // namespace tdw::app
