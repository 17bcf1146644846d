#include "instance/hand_over.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "instance/protocol.h"
#include "instance/socket.h"
#include "socket_fd.h"

namespace tdw::instance {
namespace {

using Clock = std::chrono::steady_clock;

// The longest answer line read; answers are a few letters.
constexpr std::size_t kMaxAnswer = 64;

// The answer that arrives on the socket before the deadline; none when the
// instance closes, fails or says nothing in time.
std::optional<Answer> awaitAnswer(const SocketFd& socket, Clock::time_point deadline) {
  LineReader reader(kMaxAnswer);
  char chunk[kMaxAnswer];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{socket.fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    const ssize_t n = ::recv(socket.fd(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    switch (reader.add(std::string_view(chunk, static_cast<std::size_t>(n)))) {
    case LineReader::State::Reading: continue;
    case LineReader::State::Complete: return parseAnswer(reader.line());
    case LineReader::State::TooLong: return std::nullopt;
    }
  }
}

} // namespace

HandOver handOver(std::string_view line, std::chrono::milliseconds answer_wait) {
  const auto path = socketPath();
  if (!path) return HandOver::NotRunning;
  const auto address = socketAddress(*path);
  if (!address) return HandOver::NotRunning;
  const SocketFd socket(0);
  if (!socket.connect(*address) || !socket.sendAll(std::string(line) + '\n')) return HandOver::NotRunning;
  if (answer_wait.count() <= 0) return HandOver::Delivered;
  const auto answer = awaitAnswer(socket, Clock::now() + answer_wait);
  return answer == Answer::DeviceNotFound ? HandOver::DeviceNotFound : HandOver::Delivered;
}

} // namespace tdw::instance
