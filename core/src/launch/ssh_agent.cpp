#include "launch/ssh_agent.h"

#include <sys/un.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <variant>

namespace tdw::launch {
namespace {

namespace net = boost::asio;
using net::experimental::awaitable_operators::operator||;
using Socket = net::local::stream_protocol::socket;

// Completions as values: the first of the step and the deadline decides.
constexpr auto kAsValues = net::as_tuple(net::use_awaitable);

// Agent protocol messages: a 32-bit big-endian length, then the type byte.
constexpr std::uint8_t kRequestIdentities = 11;
constexpr std::uint8_t kIdentitiesAnswer = 12;
// The request: length 1, type 11, nothing more.
constexpr std::array<std::uint8_t, 5> kListRequest = {0, 0, 0, 1, kRequestIdentities};

std::uint32_t big_endian_32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         std::uint32_t{bytes[3]};
}

// One step of the conversation raced against the deadline: whether it
// completed in time and without error.
template <class Completion>
net::awaitable<bool> in_time(net::awaitable<Completion> step, net::steady_timer& deadline) {
  auto first = co_await (std::move(step) || deadline.async_wait(kAsValues));
  co_return first.index() == 0 && !std::get<0>(std::get<0>(first));
}

// Runs on a strand of its own: each step and the deadline, which cancel each
// other, never complete at once on two threads.
net::awaitable<bool> ask_on_strand(std::string socket_path, std::chrono::milliseconds limit) {
  auto executor = co_await net::this_coro::executor;
  net::steady_timer deadline(executor, limit);
  Socket socket(executor);
  const net::local::stream_protocol::endpoint agent(socket_path);

  if (!co_await in_time(socket.async_connect(agent, kAsValues), deadline)) co_return false;
  if (!co_await in_time(net::async_write(socket, net::buffer(kListRequest), kAsValues), deadline)) co_return false;

  // The answer's length and type first: a refusal is a single type byte, so
  // the key count is read only after an identities answer.
  std::array<std::uint8_t, 5> head{};
  if (!co_await in_time(net::async_read(socket, net::buffer(head), kAsValues), deadline)) co_return false;
  if (head[4] != kIdentitiesAnswer || big_endian_32(head.data()) < 1 + 4) co_return false;

  std::array<std::uint8_t, 4> count{};
  if (!co_await in_time(net::async_read(socket, net::buffer(count), kAsValues), deadline)) co_return false;
  co_return big_endian_32(count.data()) > 0;
}

} // namespace

net::awaitable<bool> agent_lists_key(std::string socket_path, std::chrono::milliseconds limit) {
  // A path that does not fit a socket address names no agent this process
  // can reach.
  if (socket_path.empty() || socket_path.size() >= sizeof(sockaddr_un::sun_path)) co_return false;
  auto strand = net::make_strand(co_await net::this_coro::executor);
  co_return co_await net::co_spawn(strand, ask_on_strand(std::move(socket_path), limit), net::use_awaitable);
}

net::awaitable<bool> user_agent_lists_key(std::chrono::milliseconds limit) {
  const char* socket_path = std::getenv("SSH_AUTH_SOCK");
  if (!socket_path) co_return false;
  co_return co_await agent_lists_key(socket_path, limit);
}

} // namespace tdw::launch
