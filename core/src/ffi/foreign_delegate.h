#pragma once

// The viewer's event receivers living on the other side of the core API,
// reached through the callback table that the other side registers once.

#include <cstdint>
#include <optional>

#include "tidewell_core.h"
#include "ffi/call_frame.h"
#include "vnc/session_types.h"

namespace tdw::ffi {

// Replaces the registered table. Written and read from different threads, so
// the cell is atomic.
void register_callback_table(const TidewellCoreVncDelegateVTable* table) noexcept;
const TidewellCoreVncDelegateVTable* callback_table() noexcept;

// A failure of the other side's receiver, or a missing table. Ends the
// session task that delivers the event, without a further event.
class CallbackFault : public Fault {
 public:
  using Fault::Fault;
};

// A receiver of the other side, known by its handle. on_event delivers
// through the table's on_event; foreign_handle asks the table's clone entry
// for a second handle of the receiver; the release calls the table's free
// entry with the handle, exactly once.
class ForeignDelegate final : public vnc::VncDelegate {
 public:
  explicit ForeignDelegate(std::uint64_t handle) noexcept : handle_(handle) {}
  ForeignDelegate(const ForeignDelegate&) = delete;
  ForeignDelegate& operator=(const ForeignDelegate&) = delete;
  ~ForeignDelegate() override;

  void on_event(vnc::VncEvent event) override;
  // CallbackFault when no table is registered.
  std::optional<std::uint64_t> foreign_handle() override;

 private:
  std::uint64_t handle_;
};

} // namespace tdw::ffi
