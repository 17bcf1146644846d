/*
 * Uses one timer wait on the strand; the handler holds its own reference to State, so it can
 * outlive the watchdog.
 */
#include "vnc/watchdog.h"

namespace tdw::vnc {

Watchdog::Watchdog(const Strand& strand, std::chrono::steady_clock::duration limit, std::function<void()> on_expiry)
    : timer_(strand), state_(std::make_shared<State>()) {
  state_->on_expiry = std::move(on_expiry);
  timer_.expires_after(limit);
  timer_.async_wait([state = state_](const boost::system::error_code& ec) {
    if (ec || !state->armed) return;
    state->fired = true;
    state->on_expiry();
  });
}

Watchdog::~Watchdog() {
  // Clearing `armed` also stops a wait that completed before cancel() and is already queued
  // without an error code.
  state_->armed = false;
  state_->on_expiry = nullptr;
  timer_.cancel();
}

} // namespace tdw::vnc
