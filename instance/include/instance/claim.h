#pragma once

// How a start of the application finds its place: it becomes the running
// instance of its configuration, or hands its message to the one that runs.
// However many starts happen at once, in whatever environment, and whatever
// a crashed run left behind, one of them becomes the instance and every
// other one reaches it, or learns that it does not answer or takes no
// messages. No start runs without the lock.

#include <variant>

#include "instance/hand_over.h"
#include "instance/lock.h"

namespace tdw::instance {

// This process is the running instance: it holds the lock, and listens
// (Listener::open) once it can take messages.
struct BecameInstance {
  InstanceLock lock;
};

// Any other outcome of the hand-over: Answered, NotTaken, Unanswered,
// EndedUnanswered, Unreachable (the instance runs without a socket), or
// NoLock (the lock file cannot be made: the start cannot know whether
// another runs, and does not run).
using Claim = std::variant<BecameInstance, HandOverResult>;

// Hands `message` to the running instance, or takes the lock when none
// runs. While another start holds the lock but does not listen yet, it waits
// for that one, up to the reach wait. An empty message hands nothing over:
// an instance that takes connections is enough (HandOverResult, Answered).
Claim claimOrHandOver(std::string_view message, Waits waits);

} // namespace tdw::instance
