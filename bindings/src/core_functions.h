#pragma once

// The core's C functions as the bindings reach them: through one table, which
// normally holds the core library's own functions. Tests put another table in
// place to stand in for a core (another contract version, a checksum that
// differs, a completion that reports cancellation, counted releases).

#include <cstdint>

#include "tidewell_core.h"

namespace tdw::bindings {

struct CoreFunctions {
  TidewellCoreBuffer (*buffer_from_bytes)(TidewellCoreBytes bytes, TidewellCoreCallStatus* status);
  void (*buffer_free)(TidewellCoreBuffer buffer, TidewellCoreCallStatus* status);
  std::uint32_t (*contract_version)();

  std::uint64_t (*clone_core)(std::uint64_t handle, TidewellCoreCallStatus* status);
  void (*free_core)(std::uint64_t handle, TidewellCoreCallStatus* status);
  std::uint64_t (*clone_vncsession)(std::uint64_t handle, TidewellCoreCallStatus* status);
  void (*free_vncsession)(std::uint64_t handle, TidewellCoreCallStatus* status);

  void (*future_poll_buffer)(std::uint64_t future, TidewellCoreFutureContinuation callback,
                             std::uint64_t data);
  TidewellCoreBuffer (*future_complete_buffer)(std::uint64_t future,
                                               TidewellCoreCallStatus* status);
  void (*future_free_buffer)(std::uint64_t future);
  void (*future_poll_void)(std::uint64_t future, TidewellCoreFutureContinuation callback,
                           std::uint64_t data);
  void (*future_complete_void)(std::uint64_t future, TidewellCoreCallStatus* status);
  void (*future_free_void)(std::uint64_t future);

  void (*init_callback_vtable_vncdelegate)(const TidewellCoreVncDelegateVTable* vtable);

  // One entry per constructor and operation of the interface table, each
  // with its checksum function.
#define TDW_BINDINGS_C_SYNC_POINTER(op, result_class, result_type)            \
  TDW_CORE_C_RESULT_##result_class(result_type) (*method_core_##op)(           \
      uint64_t handle TDW_ARGS_method_core_##op(TDW_CORE_C_ARG), TidewellCoreCallStatus* status)
#define TDW_BINDINGS_C_ASYNC_POINTER(op, result_class, result_type) \
  uint64_t (*method_core_##op)(uint64_t handle TDW_ARGS_method_core_##op(TDW_CORE_C_ARG))
#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum) \
  TDW_BINDINGS_C_##mode##_POINTER(op, result_class, result_type);              \
  std::uint16_t (*checksum_method_core_##op)();
#define TDW_DELEGATE_METHOD(op, checksum) std::uint16_t (*checksum_method_vncdelegate_##op)();
#define TDW_VNC_METHOD(op, result_class, result_type, checksum)                     \
  TDW_CORE_C_RESULT_##result_class(result_type) (*method_vncsession_##op)(           \
      uint64_t handle TDW_ARGS_method_vncsession_##op(TDW_CORE_C_ARG),               \
      TidewellCoreCallStatus* status);                                               \
  std::uint16_t (*checksum_method_vncsession_##op)();
#define TDW_CONSTRUCTOR(object, op, checksum)                                                 \
  uint64_t (*constructor_##object##_##op)(                                                    \
      TDW_ARGS_constructor_##object##_##op(TDW_CORE_C_LEAD_ARG) TidewellCoreCallStatus* status); \
  std::uint16_t (*checksum_constructor_##object##_##op)();
#include "tidewell_core_exports.def"
#undef TDW_BINDINGS_C_SYNC_POINTER
#undef TDW_BINDINGS_C_ASYNC_POINTER
};

// The core library's functions.
const CoreFunctions& linked_core_functions() noexcept;

// The table in use: the one installed for a test, else the linked one.
const CoreFunctions& core_functions() noexcept;

// Puts `table` in place of the linked functions (null restores them). The
// table must outlive its use. The start-up check runs once per process, with
// the table in place at the first call into the core.
void set_core_functions_for_test(const CoreFunctions* table) noexcept;

} // namespace tdw::bindings
