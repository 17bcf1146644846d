#pragma once

// Which process is the running Tidewell of a configuration: the one that
// holds the exclusive lock (flock) on the configuration's lock file
// (paths.h). Only the holder starts a core, and only the holder makes or
// removes its socket file. The kernel gives the lock up when the process
// ends, however it ends, so a crashed run never leaves it taken; the file
// itself stays (removing it would let two processes lock two different
// files).
//
// The holder also writes into the file where it takes the messages of
// other starts, so that a start in another environment (another runtime
// folder, none at all) finds the same instance:
//
//   PID "\n" "listening " SOCKET-PATH "\n"    it listens at that socket
//   PID "\n" "nosocket " ERRNO "\n"           it takes no messages
//   "-\n"                                     it has said nothing yet
//
// Taking the lock and giving it up write "-\n"; an empty file (as earlier
// versions left it) says nothing either. The word of a process that has
// ended is no one's. A word is written over the bytes of the one before,
// then the file is cut to its length: the file keeps its one block, so
// that the word can be written on a full disk too.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace tdw::instance {

// What the lock's holder has said of itself.
struct Holder {
  enum class State { Listening, NoSocket };
  pid_t pid = 0;
  State state = State::Listening;
  std::string socket; // Listening: its socket's path
  int error = 0;      // NoSocket: why it has none (the system's error number, 0: no folder)
};

// The holder's word, none while it has said nothing, or when the word is
// that of a process that has ended.
std::optional<Holder> readHolder(const std::string& lock_path);

struct LockAttempt;

class InstanceLock {
 public:
  enum class Outcome { Taken, HeldElsewhere, Unavailable };

  // Tries to take the lock without waiting; makes the lock's folder (mode
  // 0700) when it is missing. Unavailable when the file cannot be opened
  // or made (a full or read-only folder, a symbolic link, another user's
  // file). A lock taken has said nothing yet: whatever a crashed holder
  // wrote is gone.
  static LockAttempt take(const std::string& path);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Gives the lock up, its word wiped first.
  ~InstanceLock();

  const std::string& path() const { return path_; }

  // Tells other starts where this process listens, or that it takes no
  // messages. 0 when the word is written, else the system's error number
  // of the write that failed.
  int announceListening(const std::string& socket_path) const;
  int announceNoSocket(int error) const;

  // Keeps the lock until the process ends: the object's end no longer gives
  // it up, so nothing that still runs while the process winds down (the
  // core's threads, static destructors) overlaps with the next instance.
  void keepUntilExit() { keep_ = true; }

 private:
  InstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int write(std::string_view word) const;
  void release();

  int fd_ = -1;
  std::string path_;
  bool keep_ = false;
};

struct LockAttempt {
  InstanceLock::Outcome outcome = InstanceLock::Outcome::Unavailable;
  std::optional<InstanceLock> lock; // set when Taken
  int error = 0;                    // the system's error number when Unavailable
};

} // namespace tdw::instance
