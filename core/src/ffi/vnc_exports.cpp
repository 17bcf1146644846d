// The exports of the viewer session, the registration of the viewer's
// callback table and the event export of the receiver.

#include <functional>

#include "ffi/args.h"
#include "ffi/factories.h"
#include "ffi/foreign_delegate.h"
#include "ffi/frame_result.h"
#include "ffi/handles.h"
#include "ffi/wire.h"
#include "tidewell_core.h"

using namespace tdw;
using namespace tdw::ffi;

namespace {

// What a session handle stands for. The last release closes the session
// before letting it go; its tasks hold on to its state until they end.
struct SessionHandle {
  std::shared_ptr<ViewerSession> session;

  SessionHandle(std::shared_ptr<ViewerSession> s) : session(std::move(s)) {}
  SessionHandle(SessionHandle&&) = default;
  SessionHandle& operator=(SessionHandle&&) = default;
  ~SessionHandle() {
    if (!session) return;
    try {
      session->disconnect();
    } catch (...) {
    }
  }
};

using SessionRef = Adopted<SessionHandle>;

} // namespace

#define TDW_FFI_RETURN_NONE(type, ...) __VA_ARGS__
#define TDW_FFI_RETURN_BUF(type, ...) lower<wire::type>(__VA_ARGS__)

extern "C" {

#define TDW_VNC_METHOD(op, result_class, result_type, checksum)                                 \
  TDW_CORE_C_RESULT_##result_class(result_type) tidewell_core_fn_method_vncsession_##op(        \
      uint64_t handle TDW_ARGS_method_vncsession_##op(TDW_CORE_C_ARG),                          \
      TidewellCoreCallStatus* status) {                                                         \
    return guarded(status, [&]() -> TDW_CORE_C_RESULT_##result_class(result_type) {             \
      SessionRef session(handle);                                                               \
      TDW_ARGS_method_vncsession_##op(TDW_FFI_TAKE) TDW_ARGS_method_vncsession_##op(TDW_FFI_LIFT) \
      return TDW_FFI_RETURN_##result_class(                                                     \
          result_type, std::invoke(&ViewerSession::op, *session->session                      \
                                       TDW_ARGS_method_vncsession_##op(TDW_FFI_PASS)));         \
    });                                                                                         \
  }
#include "tidewell_core_exports.def"

uint64_t tidewell_core_fn_constructor_vncsession_new(TidewellCoreBuffer config, uint64_t delegate,
                                                     TidewellCoreCallStatus* status) {
  return guarded(status, [&]() -> uint64_t {
    // An unreadable configuration leaves the receiver's handle with the caller.
    auto config_v = BufArg<vnc::VncConfig>(config).lift("config");
    auto receiver = std::make_shared<ForeignDelegate>(delegate);
    return make_handle(SessionHandle(create_vnc_session(std::move(config_v), std::move(receiver))));
  });
}

uint64_t tidewell_core_fn_clone_vncsession(uint64_t handle, TidewellCoreCallStatus*) {
  return clone_handle(handle);
}

void tidewell_core_fn_free_vncsession(uint64_t handle, TidewellCoreCallStatus*) {
  free_handle(handle);
}

void tidewell_core_fn_init_callback_vtable_vncdelegate(const TidewellCoreVncDelegateVTable* vtable) {
  register_callback_table(vtable);
}

void tidewell_core_fn_method_vncdelegate_on_event(uint64_t handle, TidewellCoreBuffer event,
                                                  TidewellCoreCallStatus* status) {
  guarded(status, [&] {
    BufArg<vnc::VncEvent> event_in(event);
    // The handle is taken over: its free entry is called when this ends,
    // also when the event cannot be read.
    const auto receiver = std::make_shared<ForeignDelegate>(handle);
    receiver->on_event(event_in.lift("event"));
  });
}

// Core-side receivers share the handle functions of every counted object.
uint64_t tidewell_core_fn_clone_vncdelegate(uint64_t handle, TidewellCoreCallStatus*) {
  return clone_handle(handle);
}

void tidewell_core_fn_free_vncdelegate(uint64_t handle, TidewellCoreCallStatus*) {
  free_handle(handle);
}

} // extern "C"
