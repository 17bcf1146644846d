/*
 * The core's C interface: plain functions over byte buffers, object handles
 * and pollable futures. Includable from C and C++.
 *
 * Every function may be called from any thread. Byte buffers are allocated
 * and released only by the core: make argument buffers with
 * tidewell_core_buffer_from_bytes and hand them over (the core releases every
 * argument buffer, whatever the outcome); release every result buffer and the
 * error buffer of a failed call with tidewell_core_buffer_free. A handle
 * passed to a method is one reference handed over: clone it first to keep
 * yours.
 *
 * A call status is passed last to every synchronous function. Set it to code 0
 * with an empty buffer before the call; the core writes it only on failure:
 *   0 success
 *   1 the operation failed: error_buf holds the error (kind number 1-9 as a
 *     signed 32-bit big-endian value, then the display text as a signed
 *     32-bit big-endian byte count and its UTF-8 bytes)
 *   2 an argument could not be read, or an internal fault: error_buf holds
 *     the message as bare UTF-8 bytes
 *   3 the result of an asynchronous call is not available (completed before
 *     it was ready, or completed twice)
 * Do not read a function's result when the code is not 0.
 */
#ifndef TIDEWELL_CORE_H
#define TIDEWELL_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIDEWELL_CORE_CONTRACT_VERSION 32u

#if defined(__GNUC__)
#define TDW_CORE_EXPORT __attribute__((visibility("default")))
#else
#define TDW_CORE_EXPORT
#endif

/* A block of bytes owned by the core. data may be null only when capacity
 * and len are 0. */
typedef struct TidewellCoreBuffer {
  uint64_t capacity;
  uint64_t len;
  uint8_t* data;
} TidewellCoreBuffer;

/* Bytes of the caller, only read during tidewell_core_buffer_from_bytes. */
typedef struct TidewellCoreBytes {
  int32_t len;
  const uint8_t* data;
} TidewellCoreBytes;

typedef struct TidewellCoreCallStatus {
  int8_t code;
  TidewellCoreBuffer error_buf;
} TidewellCoreCallStatus;

/* Wake-up of a polled future: data is the value given to poll; poll_result 0
 * means ready (call complete next), 1 means poll again. Called on any thread,
 * possibly before poll returns. */
typedef void (*TidewellCoreFutureContinuation)(uint64_t data, int8_t poll_result);

/* The viewer's event receivers, registered once. free: the core no longer
 * uses the handle. clone: a second handle for the same receiver. on_event:
 * deliver one encoded event; the callee releases the event buffer once read,
 * leaves return_slot untouched and reports failures through status. */
typedef struct TidewellCoreVncDelegateVTable {
  void (*free)(uint64_t handle);
  uint64_t (*clone)(uint64_t handle);
  void (*on_event)(uint64_t handle, TidewellCoreBuffer event, void* return_slot,
                   TidewellCoreCallStatus* status);
} TidewellCoreVncDelegateVTable;

/* Byte buffers, contract version, handles, futures, callback table */

TDW_CORE_EXPORT TidewellCoreBuffer tidewell_core_buffer_from_bytes(TidewellCoreBytes bytes,
                                                                   TidewellCoreCallStatus* status);
TDW_CORE_EXPORT void tidewell_core_buffer_free(TidewellCoreBuffer buffer,
                                               TidewellCoreCallStatus* status);
TDW_CORE_EXPORT uint32_t tidewell_core_contract_version(void);

TDW_CORE_EXPORT uint64_t tidewell_core_fn_clone_core(uint64_t handle,
                                                     TidewellCoreCallStatus* status);
TDW_CORE_EXPORT void tidewell_core_fn_free_core(uint64_t handle, TidewellCoreCallStatus* status);
TDW_CORE_EXPORT uint64_t tidewell_core_fn_clone_vncsession(uint64_t handle,
                                                           TidewellCoreCallStatus* status);
TDW_CORE_EXPORT void tidewell_core_fn_free_vncsession(uint64_t handle,
                                                      TidewellCoreCallStatus* status);
TDW_CORE_EXPORT uint64_t tidewell_core_fn_clone_vncdelegate(uint64_t handle,
                                                            TidewellCoreCallStatus* status);
TDW_CORE_EXPORT void tidewell_core_fn_free_vncdelegate(uint64_t handle,
                                                       TidewellCoreCallStatus* status);

TDW_CORE_EXPORT void tidewell_core_future_poll_buffer(uint64_t future,
                                                      TidewellCoreFutureContinuation callback,
                                                      uint64_t data);
TDW_CORE_EXPORT TidewellCoreBuffer tidewell_core_future_complete_buffer(
    uint64_t future, TidewellCoreCallStatus* status);
TDW_CORE_EXPORT void tidewell_core_future_free_buffer(uint64_t future);
TDW_CORE_EXPORT void tidewell_core_future_poll_void(uint64_t future,
                                                    TidewellCoreFutureContinuation callback,
                                                    uint64_t data);
TDW_CORE_EXPORT void tidewell_core_future_complete_void(uint64_t future,
                                                        TidewellCoreCallStatus* status);
TDW_CORE_EXPORT void tidewell_core_future_free_void(uint64_t future);

TDW_CORE_EXPORT void tidewell_core_fn_init_callback_vtable_vncdelegate(
    const TidewellCoreVncDelegateVTable* vtable);

/* Constructors and operations, expanded from the interface table. The
 * TDW_CORE_C_* helpers stay defined for code that expands the table too. */

#define TDW_CORE_C_PARAM_TEXT(type) TidewellCoreBuffer
#define TDW_CORE_C_PARAM_BOOL(type) int8_t
#define TDW_CORE_C_PARAM_INT(type) type
#define TDW_CORE_C_PARAM_BUF(type) TidewellCoreBuffer
#define TDW_CORE_C_RESULT_NONE(type) void
#define TDW_CORE_C_RESULT_TEXT(type) TidewellCoreBuffer
#define TDW_CORE_C_RESULT_BUF(type) TidewellCoreBuffer
/* ", <C type> <name>" for one argument of an argument list */
#define TDW_CORE_C_ARG(cls, type, name) , TDW_CORE_C_PARAM_##cls(type) name
/* "<C type> <name>, " for one argument that opens a parameter list */
#define TDW_CORE_C_LEAD_ARG(cls, type, name) TDW_CORE_C_PARAM_##cls(type) name,

#define TDW_CORE_C_SYNC_METHOD(op, result_class, result_type)                                   \
  TDW_CORE_C_RESULT_##result_class(result_type) tidewell_core_fn_method_core_##op(               \
      uint64_t handle TDW_ARGS_method_core_##op(TDW_CORE_C_ARG), TidewellCoreCallStatus* status)
#define TDW_CORE_C_ASYNC_METHOD(op, result_class, result_type) \
  uint64_t tidewell_core_fn_method_core_##op(uint64_t handle TDW_ARGS_method_core_##op(TDW_CORE_C_ARG))

#define TDW_CORE_METHOD(op, mode, fails, result_class, result_type, checksum)  \
  TDW_CORE_EXPORT TDW_CORE_C_##mode##_METHOD(op, result_class, result_type); \
  TDW_CORE_EXPORT uint16_t tidewell_core_checksum_method_core_##op(void);
#define TDW_DELEGATE_METHOD(op, checksum)                                                       \
  TDW_CORE_EXPORT void tidewell_core_fn_method_vncdelegate_##op(                                \
      uint64_t handle TDW_ARGS_method_vncdelegate_##op(TDW_CORE_C_ARG),                         \
      TidewellCoreCallStatus* status);                                                          \
  TDW_CORE_EXPORT uint16_t tidewell_core_checksum_method_vncdelegate_##op(void);
#define TDW_VNC_METHOD(op, result_class, result_type, checksum)                                \
  TDW_CORE_EXPORT TDW_CORE_C_RESULT_##result_class(result_type)                                 \
      tidewell_core_fn_method_vncsession_##op(                                                  \
          uint64_t handle TDW_ARGS_method_vncsession_##op(TDW_CORE_C_ARG),                      \
          TidewellCoreCallStatus* status);                                                      \
  TDW_CORE_EXPORT uint16_t tidewell_core_checksum_method_vncsession_##op(void);
#define TDW_CONSTRUCTOR(object, op, checksum)                                                   \
  TDW_CORE_EXPORT uint64_t tidewell_core_fn_constructor_##object##_##op(                        \
      TDW_ARGS_constructor_##object##_##op(TDW_CORE_C_LEAD_ARG) TidewellCoreCallStatus* status); \
  TDW_CORE_EXPORT uint16_t tidewell_core_checksum_constructor_##object##_##op(void);
#include "tidewell_core_exports.def"

#ifdef __cplusplus
}
#endif

#endif /* TIDEWELL_CORE_H */
