#pragma once

// The running Tidewell's socket: where it lies, whether an instance listens
// on it, and the instance's listening side. Plain system calls only.

#include <sys/un.h>

#include <memory>
#include <optional>
#include <string>

#include "instance/protocol.h"

namespace tdw::instance {

// The socket's path: in $XDG_RUNTIME_DIR when that is a folder only this
// user can use, else in the user's private folder "tidewell-UID" under the
// temporary directory ($TMPDIR, else /tmp), which is made when missing.
// None when no such folder exists.
std::optional<std::string> socketPath();

// The socket address of a path, none when the path does not fit.
std::optional<sockaddr_un> socketAddress(const std::string& path);

// Whether an instance listens at the path. Never blocks: a listener whose
// queue is full counts as one.
bool someoneListens(const std::string& path);

// The running instance's socket, mode 0600, non-blocking; closed and its
// file removed with the object.
class Listener {
 public:
  // Listens at socketPath(). A socket file that nobody listens on (left over
  // from a crashed run) is replaced. None when the socket cannot be made or
  // another instance listens already.
  static std::unique_ptr<Listener> open();

  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // The next waiting connection of this user, non-blocking and owned by the
  // caller; -1 when none waits. Connections of other users are closed.
  int accept() const;

 private:
  Listener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  const int fd_;
  const std::string path_;
};

// Sends the answer on an accepted connection without waiting; a sender that
// has gone is no error.
void sendAnswer(int connection, Answer answer);

} // namespace tdw::instance
