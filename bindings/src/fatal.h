#pragma once

#include <string_view>

namespace tdw::bindings {

// Stops the process with a message on standard error. For failures the
// interface contract rules out: a core built for another interface, a call
// that cannot fail failing, a handle or buffer the core should never send.
[[noreturn]] void fatal(std::string_view message) noexcept;

} // namespace tdw::bindings
