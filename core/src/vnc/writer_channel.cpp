/*
 * Implements the mutex-guarded byte queue between any thread and the strand's writer. Producers
 * append under the mutex and, when take_waiting reports a parked writer, post a cancel of the wake
 * timer to the strand. The writer parks by setting `waiting_` under the same lock and waiting on a
 * timer that never expires, so cancellation is the only wake-up.
 */
#include "vnc/writer_channel.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vnc/client_messages.h"
#include "vnc/error.h"

namespace tdw::vnc {

namespace asio = boost::asio;

std::shared_ptr<WriterChannel> WriterChannel::create(Strand strand) {
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<WriterChannel>(new WriterChannel(std::move(strand)));
}

WriterChannel::WriterChannel(Strand strand) : strand_(strand), wake_(strand) {}

void WriterChannel::wake() {
  // The timer is touched only on the strand, so the cancel is posted rather than called from the
  // sending thread.
  asio::post(strand_, [self = shared_from_this()] { self->wake_.cancel(); });
}

bool WriterChannel::send(std::span<const std::uint8_t> message) {
  bool wake_writer = false;
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    // Once overflowed, later sends return here, so the overflow handler is posted only by the send
    // that found the queue full.
    if (!open_ || close_requested_ || overflowed_) return false;
    // The limit is checked before appending, so one message may take the queue past it: 8 MiB
    // minus 1 byte waiting plus 100 more is accepted.
    if (queue_.size() >= kQueueLimit) {
      overflowed_ = true;
    } else {
      queue_.insert(queue_.end(), message.begin(), message.end());
      queued = true;
      wake_writer = take_waiting();
    }
  }
  if (wake_writer) wake();
  if (queued) return true;
  asio::post(strand_, [self = shared_from_this()] {
    if (self->overflow_handler_) self->overflow_handler_();
    // The writer is also woken so that its receive throws send_queue_full.
    self->wake_.cancel();
  });
  return false;
}

void WriterChannel::request_update(std::uint16_t width, std::uint16_t height) {
  bool wake_writer = false;
  {
    std::lock_guard lock(mutex_);
    if (!open_ || close_requested_) return;
    update_request_.emplace(width, height);
    wake_writer = take_waiting();
  }
  if (wake_writer) wake();
}

bool WriterChannel::send_close() {
  bool wake_writer = false;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    close_requested_ = true;
    wake_writer = take_waiting();
  }
  if (wake_writer) wake();
  return true;
}

asio::awaitable<bool> WriterChannel::receive(Bytes& batch) {
  batch.clear();
  for (;;) {
    if (aborted_) co_return false;
    {
      std::lock_guard lock(mutex_);
      if (overflowed_) throw VncError::send_queue_full();
      if (!queue_.empty() || update_request_) {
        batch.swap(queue_);
        if (update_request_) {
          const auto request = update_request_bytes(true, update_request_->first, update_request_->second);
          batch.insert(batch.end(), request.begin(), request.end());
          update_request_.reset();
        }
        co_return true;
      }
      if (close_requested_) co_return false;
      // The wake-up is posted to the strand, and this coroutine does not yield between this unlock
      // and async_wait, so a cancel cannot run before the wait has started.
      waiting_ = true;
    }
    wake_.expires_at(asio::steady_timer::time_point::max());
    // as_tuple turns the cancel's operation_aborted into a value instead of an exception, and the
    // loop then checks the state again.
    co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

void WriterChannel::abort() {
  aborted_ = true;
  wake_.cancel();
}

void WriterChannel::shut() {
  std::lock_guard lock(mutex_);
  open_ = false;
  queue_.clear();
  queue_.shrink_to_fit();
  update_request_.reset();
}

std::size_t WriterChannel::queued_bytes() {
  std::lock_guard lock(mutex_);
  return queue_.size() + (update_request_ ? kUpdateRequestSize : 0);
}

} // namespace tdw::vnc
