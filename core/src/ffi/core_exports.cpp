// The exports of the Core object: constructor, handle copies and releases,
// and one function per operation, expanded from the interface table.

#include <functional>

#include "ffi/args.h"
#include "ffi/factories.h"
#include "ffi/future.h"
#include "ffi/wire.h"
#include "tidewell_core.h"

using namespace tdw;
using namespace tdw::ffi;

// The result of a synchronous method, as it is returned.
#define TDW_FFI_RETURN_NONE(type, ...) __VA_ARGS__
#define TDW_FFI_RETURN_TEXT(type, ...) copy_to_buffer(__VA_ARGS__)
#define TDW_FFI_RETURN_BUF(type, ...) lower<wire::type>(__VA_ARGS__)
// How an asynchronous method's value becomes its completion buffer.
#define TDW_FFI_LOWERING_NONE(type) NoResult
#define TDW_FFI_LOWERING_TEXT(type) TextResult
#define TDW_FFI_LOWERING_BUF(type) WireResult<wire::type>

// The engine call of a synchronous method; one that has no error result
// reports only success or an internal fault.
#define TDW_FFI_CALL_FALLIBLE(...) __VA_ARGS__
#define TDW_FFI_CALL_INFALLIBLE(...) without_error_result([&]() -> decltype(auto) { return __VA_ARGS__; })

#define TDW_FFI_SYNC_BODY(op, fails, result_class, result_type)                              \
  return guarded(status, [&]() -> TDW_CORE_C_RESULT_##result_class(result_type) {           \
    CoreRef core(handle);                                                                    \
    TDW_ARGS_method_core_##op(TDW_FFI_TAKE) TDW_ARGS_method_core_##op(TDW_FFI_LIFT)          \
    return TDW_FFI_RETURN_##result_class(                                                    \
        result_type, TDW_FFI_CALL_##fails(std::invoke(                                       \
                         &CoreService::op, **core TDW_ARGS_method_core_##op(TDW_FFI_PASS)))); \
  });

// Reads the arguments and makes the future; the operation starts at its
// first poll.
#define TDW_FFI_ASYNC_BODY(op, fails, result_class, result_type)                                  \
  return async_entry([&] {                                                                   \
    CoreRef core(handle);                                                                    \
    TDW_ARGS_method_core_##op(TDW_FFI_TAKE) TDW_ARGS_method_core_##op(TDW_FFI_LIFT)          \
    return start_future<TDW_FFI_LOWERING_##result_class(result_type)>(                       \
        std::move(core),                                                                     \
        [args_follow = true TDW_ARGS_method_core_##op(TDW_FFI_CAPTURE)](                     \
            CoreService & service) mutable {                                                 \
          (void)args_follow;                                                                 \
          return std::invoke(&CoreService::op, service TDW_ARGS_method_core_##op(TDW_FFI_PASS)); \
        });                                                                                  \
  });

extern "C" {

#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum) \
  TDW_CORE_C_##mode##_METHOD(op, result_class, result_type) {                 \
    TDW_FFI_##mode##_BODY(op, fails, result_class, result_type)               \
  }
#include "tidewell_core_exports.def"

uint64_t tidewell_core_fn_constructor_core_new(TidewellCoreBuffer config_dir,
                                               TidewellCoreBuffer cache_dir,
                                               TidewellCoreBuffer helper_path,
                                               TidewellCoreCallStatus* status) {
  return guarded(status, [&]() -> uint64_t {
    TDW_ARGS_constructor_core_new(TDW_FFI_TAKE) TDW_ARGS_constructor_core_new(TDW_FFI_LIFT)
    return make_handle(
        create_core(std::move(config_dir_v), std::move(cache_dir_v), std::move(helper_path_v)));
  });
}

uint64_t tidewell_core_fn_clone_core(uint64_t handle, TidewellCoreCallStatus*) {
  return clone_handle(handle);
}

void tidewell_core_fn_free_core(uint64_t handle, TidewellCoreCallStatus*) { free_handle(handle); }

} // extern "C"
