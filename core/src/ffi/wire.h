#pragma once

// The layout of every record, enumeration and variant at the core API
// (tidewell_core/wire/fields.h), the value types behind the interface table's
// wire names, and how the core writes its error.

#include "error.h"
#include "ffi/codec.h"
#include "models.h"
#include "tidewell_core/wire/fields.h"
#include "tidewell_core/wire/types.h"
#include "vnc/session_types.h"

namespace tdw::wire {

// An error crosses as its kind number and its display text; the core only
// writes it.
template <>
struct Codec<CoreError> {
  template <class W>
  static void write(W& w, const CoreError& error) {
    encode(w, error.kind());
    encode(w, error.message());
  }
};

} // namespace tdw::wire
