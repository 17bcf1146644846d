#include "vnc_delegate_table.h"

#include <atomic>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "buffers.h"
#include "fatal.h"
#include "record_layout.h"

namespace tdw::bindings {
namespace {

void free_receiver(std::uint64_t handle) {
  // The map's reference ends here, outside its lock.
  remove_or_report(receiver_handle_map(), handle, "the callback table's free");
}

std::uint64_t clone_receiver(std::uint64_t handle) {
  try {
    return receiver_handle_map().clone(handle);
  } catch (const BoundaryFault&) {
    fatal("the callback table's clone got a handle that is not in the receiver map");
  }
}

// 0: events lift as their size asks.
std::atomic<std::size_t> g_fail_lifts_from{0};

// Code 2 with the text, or without one when the core cannot make its buffer
// either (short of memory too): the report reaches the core, and the
// process goes on.
void report_failure(TidewellCoreCallStatus* status, std::string_view text) noexcept {
  status->code = 2;
  status->error_buf = try_lower_text(text).value_or(TidewellCoreBuffer{0, 0, nullptr});
}

// The event buffer is given back on every path, also when the handle is
// unknown or the receiver fails.
void deliver_event(std::uint64_t handle, TidewellCoreBuffer event_buffer, void* /*return_slot*/,
                   TidewellCoreCallStatus* status) {
  OwnedBuffer owned(event_buffer);
  std::shared_ptr<VncDelegate> receiver;
  VncEvent event;
  try {
    receiver = receiver_handle_map().get(handle);
    const std::size_t fail_from = g_fail_lifts_from.load(std::memory_order_relaxed);
    if (fail_from != 0 && owned.bytes().size() >= fail_from) throw std::bad_alloc();
    event = lift<VncEvent>(owned.release());
  } catch (const BoundaryFault& fault) {
    report_failure(status, fault.what());
    return;
  } catch (const std::bad_alloc&) {
    // No memory for the event's copy (a cursor image is megabytes). The
    // failure ends the session's task without a further event, so its
    // receiver hears the end from here.
    report_failure(status, "no memory for the viewer's event");
    try {
      if (receiver) receiver->on_event(event::Disconnected{"Nicht genug Speicher für die Daten des Servers", false});
    } catch (...) {
    }
    return;
  }
  // No lock is held while the receiver runs; an exception must not cross
  // into the core.
  try {
    receiver->on_event(std::move(event));
  } catch (const std::exception& e) {
    report_failure(status, e.what());
  } catch (...) {
    report_failure(status, "the viewer's receiver failed");
  }
}

} // namespace

HandleMap<std::shared_ptr<VncDelegate>>& receiver_handle_map() {
  // Never destroyed: the core may release a receiver until the process ends.
  static auto* const map = new HandleMap<std::shared_ptr<VncDelegate>>();
  return *map;
}

const TidewellCoreVncDelegateVTable& vnc_delegate_callback_table() noexcept {
  static const TidewellCoreVncDelegateVTable table{&free_receiver, &clone_receiver,
                                                   &deliver_event};
  return table;
}

void fail_event_lifts_from_for_test(std::size_t bytes) noexcept {
  g_fail_lifts_from.store(bytes, std::memory_order_relaxed);
}

} // namespace tdw::bindings
