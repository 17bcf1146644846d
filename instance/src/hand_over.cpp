#include "instance/hand_over.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "instance/paths.h"
#include "instance/socket.h"

namespace tdw::instance {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = HandOverResult::Kind;

constexpr std::chrono::milliseconds kTryAgainAfter{20};

// A connected socket of the sender, closed with the object: a sender that
// gives up closes its end, and the instance drops the line.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reset: the instance closed the connection with the line unread (it
  // ended, or dropped the connection before it read it).
  enum class Ready { Yes, Closed, Reset, TimedOut };

  // Waits until the socket is ready for `events`, or the deadline passes.
  Ready await(short events, Clock::time_point deadline) const {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Ready::TimedOut;
      pollfd ready{fd_, events, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled < 0) return Ready::Closed;
      if (polled == 0) return Ready::TimedOut;
      if ((ready.revents & events) != 0) return Ready::Yes;
      return Ready::Closed; // hung up or failed, and nothing to read
    }
  }

  // The whole line, before the deadline.
  Ready send(std::string_view bytes, Clock::time_point deadline) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (const Ready ready = await(POLLOUT, deadline); ready != Ready::Yes) return ready;
        continue;
      }
      return Ready::Closed;
    }
    return Ready::Yes;
  }

  // The answer line before the deadline; Closed when the instance closes
  // after it read the line, fails or sends something that is no answer
  // line (`answer` then stays empty); Reset when it closes without having
  // read it.
  Ready receive(Clock::time_point deadline, std::optional<Answer>& answer) const {
    LineReader reader(kMaxAnswerLine);
    char chunk[512];
    for (;;) {
      if (const Ready ready = await(POLLIN, deadline); ready == Ready::TimedOut) return ready;
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n < 0 && errno == ECONNRESET) return Ready::Reset;
      if (n <= 0) return Ready::Closed;
      switch (reader.add(std::string_view(chunk, static_cast<std::size_t>(n)))) {
      case LineReader::State::Reading: continue;
      case LineReader::State::Complete: answer = parseAnswer(reader.line()); return Ready::Closed;
      case LineReader::State::TooLong: return Ready::Closed;
      }
    }
  }

 private:
  const int fd_;
};

// Sends the line over a fresh connection and waits for the answer; none
// when the line did not reach the instance and is to be handed over again.
std::optional<HandOverResult> deliver(int socket, std::string_view line, Clock::time_point reach_deadline,
                                      std::chrono::milliseconds answer_wait) {
  const Connection connection(socket);
  if (line.empty()) return HandOverResult{Kind::Answered, {}};
  switch (connection.send(std::string(line) + '\n', reach_deadline)) {
  case Connection::Ready::Yes: break;
  case Connection::Ready::TimedOut: return HandOverResult{Kind::NotTaken, {}};
  // Gone before it read anything (an instance that quits): try again.
  case Connection::Ready::Closed:
  case Connection::Ready::Reset: return std::nullopt;
  }
  std::optional<Answer> answer;
  switch (connection.receive(Clock::now() + answer_wait, answer)) {
  case Connection::Ready::TimedOut: return HandOverResult{Kind::Unanswered, {}};
  // The line was never read: it is lost unless it is handed over again.
  case Connection::Ready::Reset: return std::nullopt;
  case Connection::Ready::Yes:
  case Connection::Ready::Closed: break;
  }
  if (!answer) return HandOverResult{Kind::EndedUnanswered, {}};
  return HandOverResult{Kind::Answered, *answer};
}

} // namespace

HandOverResult handOver(std::string_view line, Waits waits,
                        const std::function<WhileFree(InstanceLock&& taken)>& whileFree) {
  const auto lock_path = lockPath();
  if (!lock_path) return {Kind::NoLock, {}, 0};
  const auto own_socket = socketPathFor(*lock_path);
  // Whoever listens at this start's socket path of the configuration.
  const auto atOwnSocket = [&own_socket] { return own_socket ? reach(*own_socket) : Reach{}; };
  const auto deadline = Clock::now() + waits.reach;
  for (;;) {
    Reach reached;
    LockAttempt attempt = InstanceLock::take(*lock_path);
    switch (attempt.outcome) {
    case InstanceLock::Outcome::Taken: {
      // Whatever the caller does not keep is given up before the next turn.
      std::optional<InstanceLock> free = std::move(attempt.lock);
      attempt.lock.reset();
      // An instance whose lock file was removed still listens: this start
      // hands over to it. A socket file nobody listens on is a crashed
      // run's and counts for nothing.
      reached = atOwnSocket();
      if (reached.outcome == Reach::Outcome::Nobody) {
        if (!whileFree || whileFree(std::move(*free)) == WhileFree::Stop) return {};
      }
      break;
    }
    case InstanceLock::Outcome::Unavailable: return {Kind::NoLock, {}, attempt.error};
    case InstanceLock::Outcome::HeldElsewhere: {
      // Its holder names its socket, or has said nothing yet: it still
      // starts, or its word could not be written.
      const auto holder = readHolder(*lock_path);
      if (holder && holder->state == Holder::State::NoSocket) return {Kind::Unreachable, {}, holder->error};
      reached = holder ? reach(holder->socket, holder->pid) : atOwnSocket();
      break;
    }
    }
    if (reached.outcome == Reach::Outcome::Connected) {
      if (auto result = deliver(reached.socket, line, deadline, waits.answer)) return *result;
    }
    if (Clock::now() >= deadline) return {Kind::NotTaken, {}};
    std::this_thread::sleep_for(kTryAgainAfter);
  }
}

std::string noAnswerText(HandOverResult::Kind kind, Waits waits) {
  const auto seconds = [](std::chrono::milliseconds wait) {
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count());
  };
  if (kind == Kind::Unanswered) {
    return "Tidewell antwortet nicht: Der Auftrag blieb " + seconds(waits.answer) + " Sekunden ohne Antwort.";
  }
  if (kind == Kind::EndedUnanswered) {
    return "Tidewell antwortet nicht: Die Anwendung hat die Verbindung ohne Antwort beendet.";
  }
  return "Tidewell antwortet nicht: Die laufende Anwendung nimmt seit " + seconds(waits.reach) +
         " Sekunden keine Aufträge an.";
}

} // namespace tdw::instance
