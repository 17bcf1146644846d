/*
 * Creates shared stop signals and lets any thread raise them.
 */
#include "vnc/stop_signal.h"

#include <boost/asio/post.hpp>

namespace tdw::vnc {

std::shared_ptr<StopSignal> StopSignal::create(Strand strand) {
  return std::shared_ptr<StopSignal>(new StopSignal(std::move(strand)));
}

void StopSignal::notify() {
  // Set before posting, so a phase entered later still sees the stop.
  permit_.store(true);
  boost::asio::post(strand_, [self = shared_from_this()] {
    if (self->waker_) self->waker_();
  });
}

} // namespace tdw::vnc
