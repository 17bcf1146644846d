#pragma once

// Whether the application's instance listens at a socket path, on the
// instance library's own reach(): connected, or its queue of waiting
// connections is full. Never blocks.

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "instance/socket.h"

namespace tdw::test {

inline bool instanceListens(const std::string& socket_path) {
  const instance::Reach reached = instance::reach(socket_path);
  if (reached.socket >= 0) ::close(reached.socket);
  return reached.outcome != instance::Reach::Outcome::Nobody;
}

// Waits up to `limit` for an instance to listen there; false when none did.
inline bool awaitInstance(const std::string& socket_path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!instanceListens(socket_path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace tdw::test
