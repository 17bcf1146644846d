/*
 * Moves the started core and its startup error into the model parts, then adds the system clock
 * and a D-Bus desktop notifier.
 */
#include "shell/real_model_parts.h"

#include <memory>
#include <utility>

#include "desktop/dbus_notifier.h"
#include "model/clock.h"

namespace tdw::app {

AppModel::Parts realModelParts(AppModel::CoreStart start) {
  AppModel::Parts parts;
  parts.core = std::move(start.core);
  parts.startup_error = std::move(start.error);
  parts.clock = systemClock();
  parts.notifier = std::make_shared<DbusNotifier>();
  return parts;
}

} // namespace tdw::app
