#pragma once

// How one row of the core's interface table becomes a call: each argument
// lowered by its class, each result lifted by its class. Core and VncSession
// define their operations from the table with these.

#include <cstdint>

#include "async_bridge.h"
#include "buffers.h"
#include "call_status.h"
#include "core_functions.h"
#include "record_layout.h"
#include "tidewell/detail/interface_signatures.h"

// ", <lowered argument>" for one argument, in declared order.
#define TDW_BINDINGS_LOWER_TEXT(type, name) lower_text(name)
#define TDW_BINDINGS_LOWER_BOOL(type, name) static_cast<std::int8_t>((name) ? 1 : 0)
#define TDW_BINDINGS_LOWER_INT(type, name) name
#define TDW_BINDINGS_LOWER_BUF(type, name) lower(name)
#define TDW_BINDINGS_LOWERED_ARG(cls, type, name) , TDW_BINDINGS_LOWER_##cls(type, name)

// The lifted result of `call`.
#define TDW_BINDINGS_LIFT_NONE(type, call) call
#define TDW_BINDINGS_LIFT_TEXT(type, call) lift_text(call)
#define TDW_BINDINGS_LIFT_BUF(type, call) lift<TDW_BINDINGS_RESULT_BUF(type)>(call)

// How a call's status is read, and whether a failure stops the process.
#define TDW_BINDINGS_HANDLING_FALLIBLE ::tdw::bindings::ErrorHandling::CoreError
#define TDW_BINDINGS_HANDLING_INFALLIBLE ::tdw::bindings::ErrorHandling::None
#define TDW_BINDINGS_GUARD_FALLIBLE(...) __VA_ARGS__
#define TDW_BINDINGS_GUARD_INFALLIBLE(...) must_succeed([&] { return __VA_ARGS__; })

// The future family and the settle step of an asynchronous operation.
#define TDW_BINDINGS_FAMILY_NONE kVoidFamily
#define TDW_BINDINGS_FAMILY_TEXT kBufferFamily
#define TDW_BINDINGS_FAMILY_BUF kBufferFamily
#define TDW_BINDINGS_SETTLE_NONE(type) settle_void(std::move(done))
#define TDW_BINDINGS_SETTLE_TEXT(type) settle_buffer<std::string>(&lift_text, std::move(done))
#define TDW_BINDINGS_SETTLE_BUF(type)                                                    \
  settle_buffer<TDW_BINDINGS_RESULT_BUF(type)>(&lift<TDW_BINDINGS_RESULT_BUF(type)>, \
                                               std::move(done))
