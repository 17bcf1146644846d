/*
 * Asks the password broker for the password behind a one-time token, as a client of its Unix
 * socket. ask_broker connects without blocking, checks that the socket's peer runs as the same
 * effective user, sends one request line and reads until the broker closes the connection. One
 * deadline, taken at the start, bounds the connect retries, the send and the read together. The
 * answer is kept in a SecretBytes buffer and comes back as a BrokerReply: a granted password, a
 * refusal, or unreachable with a German reason.
 */
#include "askpass/client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "askpass/protocol.h"
#include "os/unique_fd.h"
#include "system_errors/error_text.h"

namespace tdw::askpass {
namespace {

using Clock = std::chrono::steady_clock;

// The usual connect failures get short German texts; any other error number gets the general text
// from system_errors::describe.
std::string system_problem(int error) {
  switch (error) {
  case ENOENT: return "Socket fehlt";
  case ECONNREFUSED: return "niemand nimmt am Socket an";
  case EACCES:
  case EPERM: return "kein Zugriff auf den Socket";
  default: return system_errors::describe(error);
  }
}

// duration_cast truncates, so a 2500 ms limit reads "2 s" and a 500 ms limit reads "500 ms".
std::string no_answer_in_time(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds >= 1) return "keine Antwort innerhalb von " + std::to_string(seconds) + " s";
  return "keine Antwort innerhalb von " + std::to_string(limit.count()) + " ms";
}

// Milliseconds left until the deadline, for poll; 0 once it has passed.
int remaining_ms(Clock::time_point deadline) {
  // Rounded up, so 0.4 ms left gives 1 and poll still waits, where rounding down would give 0 and
  // a time-out at once.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the descriptor is ready for `events`; false on time-out.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int ready = ::poll(&pfd, 1, remaining_ms(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true; // the following call reports the failure
  }
}

// SO_PEERCRED gives the credentials of the process at the other end; a failed query counts as
// another user.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

} // namespace

// The password is the answer without the granted prefix and the final newline. Anything that is
// not a granted answer, or is too short to hold both, gives an empty view. The view points into
// the reply's own buffer.
std::string_view BrokerReply::password() const {
  const std::string_view answer = answer_.view();
  if (kind_ != Kind::Password || answer.size() < kGrantedPrefix.size() + 1) return {};
  return answer.substr(kGrantedPrefix.size(), answer.size() - kGrantedPrefix.size() - 1);
}

BrokerReply ask_broker(const std::filesystem::path& socket, std::string_view token, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that the zeroed address still ends with a
  // terminating zero after the copy.
  if (socket.native().empty() || socket.native().size() >= sizeof address.sun_path) {
    return BrokerReply::unreachable("Socket-Pfad ungültig oder zu lang");
  }
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());

  // Non-blocking, so that every send and receive can be bounded by poll and the shared deadline.
  os::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return BrokerReply::unreachable(system_problem(errno));

  // A Unix socket connects at once, or says EAGAIN while the broker's queue
  // of new connections is full.
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return BrokerReply::unreachable(system_problem(errno));
    // Only EAGAIN is retried, every 20 ms, until the deadline has passed.
    if (Clock::now() >= deadline) return BrokerReply::unreachable(no_answer_in_time(limit));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The peer is checked before the token is sent, so the token never goes to a socket owned by
  // another user.
  if (!same_user(fd.get())) return BrokerReply::unreachable("Socket gehört einem anderen Benutzer");

  std::string request;
  request.reserve(kRequestVerb.size() + token.size() + 1);
  request.append(kRequestVerb).append(token).push_back('\n');
  // Partial sends are continued from the offset reached. MSG_NOSIGNAL turns a closed peer into an
  // error instead of SIGPIPE.
  for (std::size_t sent = 0; sent < request.size();) {
    if (!wait_ready(fd.get(), POLLOUT, deadline)) return BrokerReply::unreachable(no_answer_in_time(limit));
    const ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return BrokerReply::unreachable(system_problem(errno));
    }
    sent += static_cast<std::size_t>(n);
  }

  // The broker answers with one line and closes the connection.
  SecretBytes answer(kMaxAnswer);
  for (;;) {
    // A buffer filled to capacity counts as too long, even if the broker would close the
    // connection next.
    if (answer.spare_size() == 0) return BrokerReply::unreachable("Antwort zu lang");
    if (!wait_ready(fd.get(), POLLIN, deadline)) return BrokerReply::unreachable(no_answer_in_time(limit));
    const ssize_t n = ::recv(fd.get(), answer.spare(), answer.spare_size(), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return BrokerReply::unreachable(system_problem(errno));
    }
    // A zero-byte receive is the broker closing the connection after its line.
    if (n == 0) break;
    answer.commit(static_cast<std::size_t>(n));
  }

  const std::string_view text = answer.view();
  // A refusal must match the whole text. A grant needs the prefix and a final newline. An empty
  // text means the connection closed without an answer.
  if (text == kRefusedAnswer) return BrokerReply::refused();
  if (text.starts_with(kGrantedPrefix) && text.ends_with('\n')) return BrokerReply::granted(std::move(answer));
  if (text.empty()) return BrokerReply::unreachable("Verbindung ohne Antwort geschlossen");
  return BrokerReply::unreachable("unverständliche Antwort");
}

} // namespace tdw::askpass
