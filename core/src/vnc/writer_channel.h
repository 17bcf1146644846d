#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vnc/strand.h"

namespace tdw::vnc {

// The unbounded, ordered queue from the session's operations (any thread) to
// its writer coroutine (on the session's strand). A timer serves as the
// writer's wake-up. Sending never blocks; once the writer has gone, sends
// fail and the message is dropped.
class WriterChannel : public std::enable_shared_from_this<WriterChannel> {
public:
  using Bytes = std::vector<std::uint8_t>;

  static std::shared_ptr<WriterChannel> create(Strand strand);

  // Queues one complete message; false when the writer has gone.
  bool send(Bytes data);
  // Queues the request to stop writing; false when the writer has gone.
  bool send_close();

  // Writer side, on the strand only. The next message, waiting for one; none
  // when a close request comes next or the channel was aborted.
  boost::asio::awaitable<std::optional<Bytes>> receive();
  // Ends a waiting or later receive at once, with none.
  void abort();
  // The writer has gone: queued messages are dropped and sends fail.
  void shut();

private:
  explicit WriterChannel(Strand strand);

  struct Msg {
    bool close = false;
    Bytes data;
  };
  bool push(Msg msg);

  Strand strand_;
  boost::asio::steady_timer wake_;  // strand only
  bool aborted_ = false;            // strand only

  std::mutex mutex_;
  std::deque<Msg> queue_;
  bool open_ = true;
  bool waiting_ = false;
};

} // namespace tdw::vnc
