#pragma once

namespace tdw::app {

// Registers the application's bundled resources (icon, symbols). The
// resources live in a static library, so the program and each test program
// call this once before using them.
void initResources();

} // namespace tdw::app
