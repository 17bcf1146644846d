#pragma once

// How a start of the application finds its place: it becomes the running
// instance, or hands its message to the one that runs. However many starts
// happen at once, and whatever a crashed run left behind, one of them
// becomes the instance and every other one reaches it, or learns that it
// does not answer.

#include <string_view>
#include <variant>

#include "instance/hand_over.h"
#include "instance/lock.h"

namespace tdw::instance {

// This process is the running instance: it holds the lock, and listens
// (Listener::open) once it can take messages.
struct BecameInstance {
  InstanceLock lock;
};

// The lock cannot be had: there is no private folder for it (`error` 0),
// the folder's path is too long for a socket (ENAMETOOLONG), or the system
// refused the lock's file (`error` is the system's error number). The
// process can only run on its own, without the socket.
struct Unguarded {
  int error = 0;
};

using Claim = std::variant<BecameInstance, HandOverResult, Unguarded>;

// Hands `message` to the running instance, or takes the lock when none
// runs. While another start holds the lock but does not listen yet, it waits
// for that one, up to the reach wait. An empty message hands nothing over:
// an instance that takes connections is enough (HandOverResult, Answered).
Claim claimOrHandOver(std::string_view message, Waits waits);

} // namespace tdw::instance
