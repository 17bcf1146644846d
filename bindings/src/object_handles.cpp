/*
 * Copies and releases handles of the core's objects through the given table entry. Status 1 counts
 * as a fault rather than a CoreError, and any failure stops the process.
 */
#include "object_handles.h"

#include "call_status.h"

namespace tdw::bindings {

std::uint64_t clone_object_handle(CloneHandleFunction clone, std::uint64_t handle) noexcept {
  return must_succeed([&] {
    return call_core(ErrorHandling::None, [&](TidewellCoreCallStatus* status) {
      return (core_functions().*clone)(handle, status);
    });
  });
}

void free_object_handle(FreeHandleFunction release, std::uint64_t handle) noexcept {
  must_succeed([&] {
    call_core(ErrorHandling::None, [&](TidewellCoreCallStatus* status) {
      (core_functions().*release)(handle, status);
    });
  });
}

} // namespace tdw::bindings
