#pragma once

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "vnc/strand.h"

namespace tdw::vnc {

// Runs an action on the strand when a time limit passes, unless the watchdog
// was destroyed first. The action may refer to objects that live as long as
// the watchdog: it never runs after the destructor.
class Watchdog {
public:
  Watchdog(const Strand& strand, std::chrono::steady_clock::duration limit, std::function<void()> on_expiry);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool fired() const { return state_->fired; }

private:
  struct State {
    bool armed = true;
    bool fired = false;
    std::function<void()> on_expiry;
  };
  boost::asio::steady_timer timer_;
  std::shared_ptr<State> state_;
};

} // namespace tdw::vnc
