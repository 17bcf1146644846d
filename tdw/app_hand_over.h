#pragma once

// Hands a tidewell: URL to the application, the way a second launch of the
// application does, and waits for its answer: to the running instance over
// its socket, or, when none runs, by starting the program `tidewell` that
// lies beside tdw, in a session of its own, and handing the URL to it once
// it listens on its socket.
//
// A started application fails the hand-over when it ends with a status
// other than 0 before it listens (0 means it found an instance that started
// in the meantime, which then gets the URL), or when it does not listen
// within kStartWait. Without a graphical session (neither DISPLAY nor
// WAYLAND_DISPLAY) it is not started at all. Where the socket can have no
// path, the application gets the URL as its argument instead and counts as
// having it unless it fails within kStartWait.

#include <chrono>
#include <string>

namespace tdw::helper {

inline constexpr std::chrono::seconds kStartWait{10};
// How long tdw waits for the application's answer once it has the URL. A
// device action waits for the first device list of an application that has
// just started, which can take as long as the slowest server's answer.
inline constexpr std::chrono::seconds kAnswerWait{30};

struct HandOverResult {
  enum class Kind { Done, DeviceNotFound, Failed };
  Kind kind = Kind::Done;
  // For Failed: one German sentence that says why.
  std::string problem;
};

HandOverResult handToApplication(const std::string& url);

} // namespace tdw::helper
