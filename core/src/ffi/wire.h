#pragma once

// The layout of every record, enumeration and variant at the core API
// (tidewell_core/wire/fields.h), the value types behind the interface table's
// wire names, how the core writes its error, and how it writes the snapshot
// it keeps without a copy.

#include <concepts>
#include <memory>
#include <optional>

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

namespace tdw::ffi {

// The snapshot the engine keeps, or none, written as an optional snapshot.
template <class T>
  requires std::same_as<T, std::optional<Snapshot>>
TidewellCoreBuffer lower(const std::shared_ptr<const Snapshot>& kept) {
  SizeCounter size;
  encode(size, kept != nullptr);
  if (kept) encode(size, *kept);
  Writer w;
  w.reserve(size.size());
  encode(w, kept != nullptr);
  if (kept) encode(w, *kept);
  return w.release();
}

} // namespace tdw::ffi
