#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vnc/strand.h"

namespace tdw::vnc {

// The ordered queue from the session's operations (any thread) to its writer
// coroutine (on the session's strand). Messages are appended to one byte
// queue that the writer takes whole and sends in one write; a timer serves as
// the writer's wake-up. Sending never blocks.
//
// The queue is bounded: a message that finds kQueueLimit bytes or more still
// waiting is not dropped silently: the channel counts as overflowed, its
// overflow handler runs and the writer's next receive fails with a VncError,
// which ends the session. The
// incremental update request that answers each update is coalesced: at most
// one waits in the channel, however many updates arrive meanwhile.
class WriterChannel : public std::enable_shared_from_this<WriterChannel> {
public:
  using Bytes = std::vector<std::uint8_t>;

  // Far above what a person types or points in the time a working server
  // needs to take it; reached only when the server has stopped reading.
  static constexpr std::size_t kQueueLimit = std::size_t{8} << 20;

  static constexpr std::size_t kUpdateRequestSize = 10;

  static std::shared_ptr<WriterChannel> create(Strand strand);

  // Queues one complete message; false when the writer has gone, a close is
  // queued, or the queue is full (which ends the session).
  bool send(std::span<const std::uint8_t> message);
  // Queues an incremental update request for (0, 0, width, height) unless
  // one is already waiting, which then asks for the newer size.
  void request_update(std::uint16_t width, std::uint16_t height);
  // Queues the request to stop writing after what is queued; false when the
  // writer has gone.
  bool send_close();

  // Writer side, on the strand only. Waits until something is queued and
  // swaps it into `batch` (whose old contents are dropped; its room is kept
  // for the next turn). False when the close request comes next or the
  // channel was aborted. Throws VncError when the queue overflowed.
  boost::asio::awaitable<bool> receive(Bytes& batch);
  // Strand only: what to do when the queue overflows, run on the strand; the
  // writer may be stuck in a write then, so this is how the session ends.
  void set_overflow_handler(std::function<void()> handler) { overflow_handler_ = std::move(handler); }
  // Ends a waiting or later receive at once, with false.
  void abort();
  // The writer has gone: queued messages are dropped and sends fail.
  void shut();

  // Bytes waiting for the writer, the waiting update request included.
  std::size_t queued_bytes();

private:
  explicit WriterChannel(Strand strand);
  // Under the mutex: whether the writer waits and must be woken.
  bool take_waiting() { return std::exchange(waiting_, false); }
  void wake();

  Strand strand_;
  boost::asio::steady_timer wake_;  // strand only
  bool aborted_ = false;            // strand only
  std::function<void()> overflow_handler_;  // strand only

  std::mutex mutex_;
  Bytes queue_;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> update_request_;
  bool open_ = true;
  bool close_requested_ = false;
  bool overflowed_ = false;
  bool waiting_ = false;
};

} // namespace tdw::vnc
