#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>

namespace tdw::vnc {

// A VNC session's I/O context: one of a few contexts that each run on a
// single thread named "tdw-vnc". A session moves a lot of data through many
// short waits; on the shared pool every wait would end on whichever of its
// threads the scheduler wakes, with a thread switch each time. Here a
// session's reads, decoding and writes follow each other on one thread.
//
// Taking a SessionThread picks the context with the fewest sessions and
// counts this one there until it is destroyed. The contexts and their
// threads are built on first use and never shut down: they end with the
// process, like the pool. Nothing that runs on them may block.
class SessionThread {
public:
  SessionThread();
  ~SessionThread();
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;

  boost::asio::io_context& io() const;

  static constexpr std::size_t kThreads = 3;

private:
  std::size_t index_;
};

} // namespace tdw::vnc
