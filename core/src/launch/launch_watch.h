#pragma once

// Programs that a connection started and that were still running when their
// start was judged, watched while the launcher watches them: the connection
// was reported as opened, so a failure that comes later must still reach the
// user. The failures wait here until someone asks for them.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>

#include "error.h"

namespace tdw::launch {

class LaunchWatch {
  struct State;

 public:
  // One program being watched; the watch ends when the last holder lets it go.
  class Watched {
   public:
    explicit Watched(std::shared_ptr<State> state);
    ~Watched();
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    // The program has failed after all.
    void failed(CoreError error);

   private:
    std::shared_ptr<State> state_;
  };

  // Failures kept for a later waiter; beyond these the oldest is dropped.
  static constexpr std::size_t kKeptFailures = 8;

  LaunchWatch();

  // Starts watching one program.
  std::shared_ptr<Watched> watch();

  // Throws the oldest failure not yet handed out. Without one, returns when
  // no program is being watched any more, else waits until one of the two
  // comes. Resumes on the awaiting task's executor; never blocks a thread.
  boost::asio::awaitable<void> next_failure();

 private:
  std::shared_ptr<State> state_;
};

} // namespace tdw::launch
