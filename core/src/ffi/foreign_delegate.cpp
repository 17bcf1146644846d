#include "ffi/foreign_delegate.h"

#include <atomic>
#include <new>
#include <string>
#include <utility>

#include "ffi/buffer.h"
#include "ffi/call_frame.h"
#include "ffi/wire.h"

namespace tdw::ffi {
namespace {

std::atomic<const TidewellCoreVncDelegateVTable*> g_table{nullptr};

const TidewellCoreVncDelegateVTable& require_table() {
  const auto* table = callback_table();
  if (table == nullptr)
    throw CallbackFault(
        "Foreign pointer not set. The viewer's callback table must be registered before a "
        "receiver is used.");
  return *table;
}

} // namespace

void register_callback_table(const TidewellCoreVncDelegateVTable* table) noexcept {
  g_table.store(table, std::memory_order_release);
}

const TidewellCoreVncDelegateVTable* callback_table() noexcept {
  return g_table.load(std::memory_order_acquire);
}

ForeignDelegate::~ForeignDelegate() {
  // Without a table there is nobody to tell; a destructor cannot fault.
  if (const auto* table = callback_table(); table != nullptr && table->free != nullptr)
    table->free(handle_);
}

void ForeignDelegate::on_event(vnc::VncEvent event) {
  const auto& table = require_table();
  TidewellCoreCallStatus status{kStatusSuccess, kEmptyBuffer};
  std::uint8_t return_slot = 0;
  // The event buffer belongs to the callee from here on.
  table.on_event(handle_, lower(event), &return_slot, &status);
  if (status.code == kStatusSuccess) return;
  OwnedBuffer error(status.error_buf);
  if (status.code == kStatusError)
    throw CallbackFault("Callback interface method returned unexpected error");
  std::string text;
  try {
    text = "Callback interface failure: " + error.text();
  } catch (const std::bad_alloc&) {
    // Without memory for the whole text the fault still ends the task as a
    // fault: a bad_alloc would make it report the end a second time. The
    // short text needs no memory of its own.
    throw CallbackFault("Callback failed");
  }
  throw CallbackFault(std::move(text));
}

std::optional<std::uint64_t> ForeignDelegate::foreign_handle() { return require_table().clone(handle_); }

} // namespace tdw::ffi
