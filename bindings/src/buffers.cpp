/*
 * Creates and frees the core's byte buffers and carries whole texts as bare UTF-8 bytes. Creating
 * and freeing a buffer run through call_core with no declared error, inside must_succeed;
 * try_lower_text calls the core itself and reports a failure as none.
 */
#include "buffers.h"

#include <limits>

#include "call_status.h"
#include "core_functions.h"

namespace tdw::bindings {

TidewellCoreBuffer buffer_from_bytes(std::span<const std::uint8_t> bytes) noexcept {
  // The interface carries a length as an int32, so the check comes before the cast, where a larger
  // size could turn negative.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    fatal("a value is too long for the core's encoding");
  return must_succeed([&] {
    return call_core(ErrorHandling::None, [&](TidewellCoreCallStatus* status) {
      return core_functions().buffer_from_bytes(
          {static_cast<std::int32_t>(bytes.size()), bytes.data()}, status);
    });
  });
}

void deallocate(TidewellCoreBuffer buffer) noexcept {
  must_succeed([&] {
    call_core(ErrorHandling::None, [&](TidewellCoreCallStatus* status) {
      core_functions().buffer_free(buffer, status);
    });
  });
}

TidewellCoreBuffer lower_text(std::string_view text) noexcept {
  return buffer_from_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::optional<TidewellCoreBuffer> try_lower_text(std::string_view text) noexcept {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  ensure_core_initialized();
  TidewellCoreCallStatus status = fresh_status();
  const TidewellCoreBuffer buffer = core_functions().buffer_from_bytes(
      {static_cast<std::int32_t>(text.size()), reinterpret_cast<const std::uint8_t*>(text.data())}, &status);
  // Statuses 1 and 2 bring an error buffer, which must still be given back.
  if (status.code == 0) return buffer;
  // The core's word on its failure goes back unread.
  if (status.code == 1 || status.code == 2) deallocate(status.error_buf);
  return std::nullopt;
}

std::string lift_text(TidewellCoreBuffer buffer) {
  OwnedBuffer owned(buffer);
  // OwnedBuffer gives the buffer back on every exit; a buffer with null data reads as empty text.
  return owned.has_data() ? decode_utf8_lossy(owned.bytes()) : std::string();
}

} // namespace tdw::bindings
