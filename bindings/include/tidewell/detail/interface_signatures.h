#pragma once

// How the rows of the core's interface table (tidewell_core_exports.def) read
// as C++ declarations of these bindings: each argument and result class, and
// each wire name (tidewell_core/wire/types.h), mapped onto a type. Core and
// VncSession declare their operations from the table through these macros,
// so an operation whose signature changes in the table no longer overrides
// its interface and the build stops.

#include <stdint.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tidewell/records.h"
#include "tidewell/result.h"
#include "tidewell_core/wire/types.h"

namespace tdw::bindings::detail {

// A value of the table as these bindings hold it: as the core does, except
// that a frame keeps its pixels in the buffer the core handed over.
template <class T>
struct Held {
  using type = T;
};
template <>
struct Held<std::optional<vnc::FrameUpdate>> {
  using type = std::optional<FrameUpdate>;
};
template <class T>
using HeldType = typename Held<T>::type;

// How a value of the table is passed in: an enumeration by value, anything
// else by reference.
template <class T>
using In = std::conditional_t<std::is_enum_v<T>, T, const T&>;

} // namespace tdw::bindings::detail

#define TDW_BINDINGS_PARAM_TEXT(type) const std::string&
#define TDW_BINDINGS_PARAM_BOOL(type) bool
#define TDW_BINDINGS_PARAM_INT(type) type
#define TDW_BINDINGS_PARAM_BUF(type) ::tdw::bindings::detail::In<::tdw::bindings::detail::HeldType<::tdw::wire::type>>
#define TDW_BINDINGS_RESULT_NONE(type) void
#define TDW_BINDINGS_RESULT_TEXT(type) std::string
#define TDW_BINDINGS_RESULT_BUF(type) ::tdw::bindings::detail::HeldType<::tdw::wire::type>

// "<type> <name>," for one argument, followed by further parameters.
#define TDW_BINDINGS_PARAM(cls, type, name) TDW_BINDINGS_PARAM_##cls(type) name,
// ", <type> <name>" for one argument; the first comma is dropped below.
#define TDW_BINDINGS_LEADING_PARAM(cls, type, name) , TDW_BINDINGS_PARAM_##cls(type) name
#define TDW_BINDINGS_DROP_FIRST_(first, ...) __VA_ARGS__
#define TDW_BINDINGS_DROP_FIRST(...) TDW_BINDINGS_DROP_FIRST_(__VA_ARGS__)

// The parameter list of a synchronous operation of table function `fn`.
#define TDW_BINDINGS_PARAMS(fn) TDW_BINDINGS_DROP_FIRST(_ TDW_ARGS_##fn(TDW_BINDINGS_LEADING_PARAM))
// The parameter list of an asynchronous one: its arguments, the executor
// and the completion.
#define TDW_BINDINGS_ASYNC_PARAMS(fn, result_class, result_type) \
  TDW_ARGS_##fn(TDW_BINDINGS_PARAM)::tdw::bindings::Executor on,  \
      ::tdw::bindings::Completion<TDW_BINDINGS_RESULT_##result_class(result_type)> done
