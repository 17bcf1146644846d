#pragma once

// Running a core function under a call status and turning the status into a
// return, a CoreError, a BoundaryFault or a stop of the process.

#include <exception>
#include <string>
#include <type_traits>

#include "fatal.h"
#include "startup_check.h"
#include "tidewell_core.h"

namespace tdw::bindings {

// Code 0 and an empty error buffer, as every call starts.
inline TidewellCoreCallStatus fresh_status() noexcept { return {0, {0, 0, nullptr}}; }

enum class ErrorHandling {
  CoreError, // status 1 carries the operation's CoreError
  None,      // the function declares no error: status 1 is a fault
};

// Code 0 returns; 1 raises the CoreError lifted from the error buffer (or the
// fault that lifting raised), or UnexpectedCallError without an error type;
// 2 raises CorePanic with the core's message; 3 stops the process; any other
// code raises UnexpectedCallStatusCode. Every error buffer read is given back.
void check_call_status(TidewellCoreCallStatus& status, ErrorHandling handling);

// Runs `call(&status)` after the start-up check and checks its status.
template <class Call>
auto call_core(ErrorHandling handling, Call&& call) {
  ensure_core_initialized();
  TidewellCoreCallStatus status = fresh_status();
  if constexpr (std::is_void_v<decltype(call(&status))>) {
    call(&status);
    check_call_status(status, handling);
  } else {
    auto result = call(&status);
    check_call_status(status, handling);
    return result;
  }
}

// Stops the process with the error that a step which cannot fail raised.
[[noreturn]] void fatal_failure(const std::exception_ptr& error) noexcept;

// Runs `steps` as steps that cannot fail: any error stops the process.
template <class Steps>
auto must_succeed(Steps&& steps) noexcept -> decltype(steps()) {
  try {
    return steps();
  } catch (...) {
    fatal_failure(std::current_exception());
  }
}

} // namespace tdw::bindings
