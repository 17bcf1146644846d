// The byte buffer functions, the contract version, the checksums and the
// future functions of the core API.

#include <limits>
#include <stdexcept>

#include "ffi/buffer.h"
#include "ffi/call_frame.h"
#include "ffi/future.h"
#include "tidewell_core.h"

using namespace tdw::ffi;

namespace {

Future& future_of(uint64_t handle) { return *static_cast<Future*>(Counted::from_handle(handle)); }

} // namespace

extern "C" {

TidewellCoreBuffer tidewell_core_buffer_from_bytes(TidewellCoreBytes bytes,
                                                   TidewellCoreCallStatus* status) {
  return guarded(status, [&] {
    if (bytes.len < 0) throw std::invalid_argument("negative byte count");
    if (bytes.len == 0) return kEmptyBuffer;
    if (bytes.data == nullptr) throw std::invalid_argument("no data for a non-zero byte count");
    return copy_to_buffer({bytes.data, static_cast<std::size_t>(bytes.len)});
  });
}

void tidewell_core_buffer_free(TidewellCoreBuffer buffer, TidewellCoreCallStatus* status) {
  guarded(status, [&] { free_buffer(buffer); });
}

uint32_t tidewell_core_contract_version(void) { return TIDEWELL_CORE_CONTRACT_VERSION; }

#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum) \
  uint16_t tidewell_core_checksum_method_core_##op(void) { return checksum; }
#define TDW_DELEGATE_METHOD(op, checksum) \
  uint16_t tidewell_core_checksum_method_vncdelegate_##op(void) { return checksum; }
#define TDW_VNC_METHOD(op, result_class, result_type, checksum) \
  uint16_t tidewell_core_checksum_method_vncsession_##op(void) { return checksum; }
#define TDW_CONSTRUCTOR(object, op, checksum) \
  uint16_t tidewell_core_checksum_constructor_##object##_##op(void) { return checksum; }
#include "tidewell_core_exports.def"

// The two families share one future type; they differ only in what
// complete hands back.
void tidewell_core_future_poll_buffer(uint64_t future, TidewellCoreFutureContinuation callback,
                                      uint64_t data) {
  future_of(future).poll(callback, data);
}

TidewellCoreBuffer tidewell_core_future_complete_buffer(uint64_t future,
                                                        TidewellCoreCallStatus* status) {
  return future_of(future).complete(status);
}

void tidewell_core_future_free_buffer(uint64_t future) { future_of(future).free_handle(); }

void tidewell_core_future_poll_void(uint64_t future, TidewellCoreFutureContinuation callback,
                                    uint64_t data) {
  future_of(future).poll(callback, data);
}

void tidewell_core_future_complete_void(uint64_t future, TidewellCoreCallStatus* status) {
  OwnedBuffer nothing(future_of(future).complete(status));
}

void tidewell_core_future_free_void(uint64_t future) { future_of(future).free_handle(); }

} // extern "C"
