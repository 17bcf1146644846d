#include "vnc/writer_channel.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tdw::vnc {

namespace asio = boost::asio;

std::shared_ptr<WriterChannel> WriterChannel::create(Strand strand) {
  return std::shared_ptr<WriterChannel>(new WriterChannel(std::move(strand)));
}

WriterChannel::WriterChannel(Strand strand) : strand_(strand), wake_(strand) {}

bool WriterChannel::send(Bytes data) { return push(Msg{false, std::move(data)}); }

bool WriterChannel::send_close() { return push(Msg{true, {}}); }

bool WriterChannel::push(Msg msg) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    queue_.push_back(std::move(msg));
    wake = std::exchange(waiting_, false);
  }
  if (wake) asio::post(strand_, [self = shared_from_this()] { self->wake_.cancel(); });
  return true;
}

asio::awaitable<std::optional<WriterChannel::Bytes>> WriterChannel::receive() {
  for (;;) {
    if (aborted_) co_return std::nullopt;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) {
        Msg msg = std::move(queue_.front());
        queue_.pop_front();
        if (msg.close) co_return std::nullopt;
        co_return std::move(msg.data);
      }
      waiting_ = true;
    }
    wake_.expires_at(asio::steady_timer::time_point::max());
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
}

} // namespace tdw::vnc
