#pragma once

// The running Tidewell's socket: reaching it, and the instance's listening
// side. Plain system calls only.

#include <sys/types.h>
#include <sys/un.h>

#include <memory>
#include <optional>
#include <string>

#include "instance/protocol.h"

namespace tdw::instance {

class InstanceLock;

// The socket address of a path, none when the path does not fit.
std::optional<sockaddr_un> socketAddress(const std::string& path);

// One attempt to reach the instance at a path, never waiting.
struct Reach {
  enum class Outcome {
    Connected, // `socket` is connected (non-blocking, owned by the caller)
    Busy,      // an instance listens, but its queue of waiting connections is full
    Nobody,    // no socket file, nobody listens on it, or someone else does
  };
  Outcome outcome = Outcome::Nobody;
  int socket = -1;
};
// With `holder`, only that process counts as listening: a socket of
// another process, or of another user, is nobody's.
Reach reach(const std::string& path, std::optional<pid_t> holder = std::nullopt);

// The running instance's socket, mode 0600, non-blocking; closed with the
// object, which removes the socket file when it is still the one it made.
class Listener {
 public:
  // Listens at the lock's socket path (socketPathFor) and writes that path
  // into the lock file for other starts. Only the holder of the lock calls
  // it, so a socket file already there is a crashed run's and is replaced.
  // None when the socket cannot be made; the lock file then says that this
  // instance takes no messages, and `error` holds the system's error
  // number (0 when there is no folder for a socket). A path that cannot be
  // written into the lock file (a full disk) leaves the socket listening:
  // wordError() says why.
  static std::unique_ptr<Listener> open(const InstanceLock& held, int* error = nullptr);

  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // 0 when the lock file names this socket, else the system's error number
  // of the write that failed. Starts that find the lock held without a
  // word look at their own socket path for the configuration, so only
  // those with the same runtime folder reach this instance then.
  int wordError() const { return word_error_; }

  // The next waiting connection of this user, non-blocking and owned by the
  // caller; -1 when none waits. Connections of other users are closed.
  int accept() const;

 private:
  Listener(int fd, std::string path, dev_t device, ino_t inode)
      : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}

  const int fd_;
  const std::string path_;
  // The socket file as made, so that only that file is ever removed.
  const dev_t device_;
  const ino_t inode_;
  int word_error_ = 0;
};

// Whether the sender of a connection still waits for the answer: it has not
// closed its end. A sender that gave up (its wait is over) has, and what it
// sent is no longer wanted.
bool senderWaits(int connection);

// Sends the answer on an accepted connection without waiting; a sender that
// has gone is no error.
void sendAnswer(int connection, const Answer& answer);

} // namespace tdw::instance
