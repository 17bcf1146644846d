/*
 * Implements the Core object: creation through the core's constructor, copy and release of its
 * handle, and one method per operation in tidewell_core_exports.def. A synchronous method runs the
 * C function under a call status and lifts the result. An asynchronous one starts a future in the
 * core and hands it to drive_future along with the executor. Every call is passed a fresh copy of
 * the handle, never handle_ itself.
 */
#include "tidewell/core.h"

#include "object_handles.h"
#include "table_calls.h"

namespace tdw::bindings {
namespace {

// An asynchronous method without an executor or a completion stops the process before anything
// reaches the core.
void require_delivery(bool has_executor, bool has_completion) noexcept {
  if (!has_executor || !has_completion)
    fatal("an asynchronous core operation needs an executor and a completion");
}

} // namespace

std::unique_ptr<Core> Core::create(const std::string& config_dir, const std::string& cache_dir,
                                   const std::optional<std::string>& helper_path) {
  // Status 1 from the constructor is lifted into a CoreError; the returned handle becomes the
  // reference this Core owns.
  const std::uint64_t handle =
      call_core(ErrorHandling::CoreError, [&](TidewellCoreCallStatus* status) {
        return core_functions().constructor_core_new(
            TDW_BINDINGS_DROP_FIRST(_ TDW_ARGS_constructor_core_new(TDW_BINDINGS_LOWERED_ARG)),
            status);
      });
  return std::unique_ptr<Core>(new Core(handle));
}

// Gives back the one reference held in handle_; a failure there stops the process instead of
// throwing from a destructor.
Core::~Core() { free_object_handle(&CoreFunctions::free_core, handle_); }

// Each call gets its own new reference for the core function to consume, so handle_ stays owned by
// this object until destruction.
std::uint64_t Core::clone_handle() const {
  return clone_object_handle(&CoreFunctions::clone_core, handle_);
}

// Synchronous: the call under a status, then the result lifted; for an
// operation that cannot fail, all of it as steps that stop the process on
// any failure.
#define TDW_BINDINGS_DEFINE_SYNC(op, fails, result_class, result_type)                        \
  TDW_BINDINGS_RESULT_##result_class(result_type) Core::op(                                   \
      TDW_BINDINGS_PARAMS(method_core_##op)) {                                                \
    return TDW_BINDINGS_GUARD_##fails(TDW_BINDINGS_LIFT_##result_class(                       \
        result_type, call_core(TDW_BINDINGS_HANDLING_##fails, [&](TidewellCoreCallStatus* status) { \
          return core_functions().method_core_##op(                                           \
              clone_handle() TDW_ARGS_method_core_##op(TDW_BINDINGS_LOWERED_ARG), status);    \
        })));                                                                                 \
  }

// Asynchronous: the future is made here and driven by the bridge.
#define TDW_BINDINGS_DEFINE_ASYNC(op, fails, result_class, result_type)                      \
  void Core::op(TDW_BINDINGS_ASYNC_PARAMS(method_core_##op, result_class, result_type)) {    \
    require_delivery(static_cast<bool>(on), static_cast<bool>(done));                                   \
    ensure_core_initialized();                                                               \
    const std::uint64_t future = core_functions().method_core_##op(                          \
        clone_handle() TDW_ARGS_method_core_##op(TDW_BINDINGS_LOWERED_ARG));                 \
    drive_future(future, TDW_BINDINGS_FAMILY_##result_class,                                 \
                 TDW_BINDINGS_SETTLE_##result_class(result_type), std::move(on));            \
  }

// Expands each operation in the export list, by its mode SYNC or ASYNC, into one member
// definition; the checksum argument is not used here.
#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum) \
  TDW_BINDINGS_DEFINE_##mode(op, fails, result_class, result_type)
#include "tidewell_core_exports.def"

} // namespace tdw::bindings
