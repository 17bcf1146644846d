#pragma once

// A refresh with the Headscale API that is never dropped: when another
// refresh is running, it waits for that one to end and then starts. The
// wait is held by the model, so it survives the view that asked for it.

#include <functional>

namespace tdw::app {

class AppModel;

// `done` runs when the refresh has finished (or could not start: no core).
void refreshWithApiWhenFree(AppModel& model, std::function<void()> done = {});

} // namespace tdw::app
