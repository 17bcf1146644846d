#pragma once

// Whether windows can be see-through: a compositing manager runs on X11,
// or the platform composes every window itself (Wayland).

namespace tdw::app {

bool hasCompositor();

} // namespace tdw::app
