#include "tidewell/vnc_session.h"

#include <exception>
#include <string_view>
#include <utility>

#include "object_handles.h"
#include "tidewell/errors.h"
#include "table_calls.h"
#include "vnc_delegate_table.h"

namespace tdw::bindings {

std::unique_ptr<VncSession> VncSession::create(const VncConfig& config,
                                               std::shared_ptr<VncDelegate> receiver) {
  if (!receiver) fatal("a viewer session needs a receiver");
  return must_succeed([&] {
    ensure_core_initialized();
    TidewellCoreBuffer lowered_config = lower(config);
    // From here the map holds the receiver until the core frees its handle.
    const std::uint64_t delegate = receiver_handle_map().insert(std::move(receiver));
    const std::uint64_t handle = call_core(ErrorHandling::None, [&](TidewellCoreCallStatus* status) {
      return core_functions().constructor_vncsession_new(lowered_config, delegate, status);
    });
    return std::unique_ptr<VncSession>(new VncSession(handle));
  });
}

VncSession::~VncSession() { free_object_handle(&CoreFunctions::free_vncsession, handle_); }

std::uint64_t VncSession::clone_handle() const {
  return clone_object_handle(&CoreFunctions::clone_vncsession, handle_);
}

namespace {

// Taking a frame is the one operation of a session that can fail: the core
// reports a CoreError when it has no memory for the frame.
constexpr bool reports_errors(std::string_view op) { return op == "take_frame"; }

// Runs one operation's steps: a CoreError it reports is raised, every other
// failure stops the process.
template <class Steps>
auto session_steps(std::string_view op, Steps&& steps) -> decltype(steps()) {
  if (!reports_errors(op)) return must_succeed(std::forward<Steps>(steps));
  try {
    return steps();
  } catch (const CoreError&) {
    throw;
  } catch (...) {
    fatal_failure(std::current_exception());
  }
}

} // namespace

#define TDW_VNC_METHOD(op, result_class, result_type, checksum)                                      \
  TDW_BINDINGS_RESULT_##result_class(result_type) VncSession::op(                                    \
      TDW_BINDINGS_PARAMS(method_vncsession_##op)) {                                                 \
    const ErrorHandling handling = reports_errors(#op) ? ErrorHandling::CoreError : ErrorHandling::None; \
    return session_steps(#op, [&] {                                                                  \
      return TDW_BINDINGS_LIFT_##result_class(                                                       \
          result_type, call_core(handling, [&](TidewellCoreCallStatus* status) {                     \
            return core_functions().method_vncsession_##op(                                          \
                clone_handle() TDW_ARGS_method_vncsession_##op(TDW_BINDINGS_LOWERED_ARG), status);   \
          }));                                                                                       \
    });                                                                                              \
  }
#include "tidewell_core_exports.def"

} // namespace tdw::bindings
