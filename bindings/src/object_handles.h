#pragma once

// The copy and release of the handles of the core's objects (the core object
// and viewer sessions): calls that cannot fail, after the start-up check.

#include <cstdint>

#include "core_functions.h"

namespace tdw::bindings {

using CloneHandleFunction = std::uint64_t (*CoreFunctions::*)(std::uint64_t, TidewellCoreCallStatus*);
using FreeHandleFunction = void (*CoreFunctions::*)(std::uint64_t, TidewellCoreCallStatus*);

// One more reference of the object, for one call that consumes it.
std::uint64_t clone_object_handle(CloneHandleFunction clone, std::uint64_t handle) noexcept;
// Gives one reference back.
void free_object_handle(FreeHandleFunction release, std::uint64_t handle) noexcept;

} // namespace tdw::bindings
