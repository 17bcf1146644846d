#pragma once

// Which process is the running Tidewell: the one that holds the exclusive
// lock (flock) on the file "app.tidewell.Tidewell.lock" beside the socket.
// Only the holder starts a core, and only the holder makes or removes the
// socket file. The kernel gives the lock up when the process ends, however
// it ends, so a crashed run never leaves it taken; the file itself stays
// (removing it would let two processes lock two different files).

#include <optional>
#include <string>

namespace tdw::instance {

// The lock file that belongs to a socket path: beside it.
std::string lockPath(const std::string& socket_path);

struct LockAttempt;

class InstanceLock {
 public:
  enum class Outcome { Taken, HeldElsewhere, Unavailable };

  // Tries to take the lock without waiting. Unavailable when the file cannot
  // be opened or made (a full or read-only folder).
  static LockAttempt take(const std::string& path);
  // Whether another process holds the lock now. Takes it and gives it back
  // at once when nobody does, so it never keeps anyone else out for longer.
  static bool heldElsewhere(const std::string& path);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Gives the lock up.
  ~InstanceLock();

  // Keeps the lock until the process ends: the object's end no longer gives
  // it up, so nothing that still runs while the process winds down (the
  // core's threads, static destructors) overlaps with the next instance.
  void keepUntilExit() { keep_ = true; }

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
  bool keep_ = false;
};

struct LockAttempt {
  InstanceLock::Outcome outcome = InstanceLock::Outcome::Unavailable;
  std::optional<InstanceLock> lock; // set when Taken
  int error = 0;                    // the system's error number when Unavailable
};

} // namespace tdw::instance
