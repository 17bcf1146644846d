#pragma once

// The wire layout of every record and enumeration (tidewell_core/wire/fields.h),
// the value types behind the interface table's wire names, and how the
// bindings read the core's error.

#include "byte_codec.h"
#include "tidewell/errors.h"
#include "tidewell/records.h"
#include "tidewell_core/wire/fields.h"
#include "tidewell_core/wire/types.h"

namespace tdw::wire {

// An error as the core sends it: its kind's tag (1 to 9) and its display
// text. The user interface never sends one.
template <>
struct Codec<bindings::CoreError> {
  template <class R>
  static bindings::CoreError read(R& r) {
    const ErrorKind kind = decode<ErrorKind>(r);
    return bindings::CoreError(kind, decode<std::string>(r));
  }
};

} // namespace tdw::wire
