#pragma once

// Hands a tidewell: URL to the application, the way a second launch of the
// application does, and waits for its answer: to the running instance over
// its socket, or, when none runs, by starting the program `tidewell` that
// lies beside tdw, in a session of its own and with nothing of its own to
// do ("--no-action"), and handing the URL to it once it listens.
//
// Every step has a deadline (instance::kUsualWaits): an application that
// does not listen, take the URL or answer in time fails the hand-over with
// a German sentence, and none is started in its place while another start
// holds the instance lock. A started application fails the hand-over when
// it ends before it listens with a status other than 0 (0 means it found
// an instance that started in the meantime, which then gets the URL); its
// status tells a graphical session it could not open. Without a graphical
// session (neither DISPLAY nor WAYLAND_DISPLAY) it is not started at all.
// Where the socket can have no path, the application gets the URL as its
// argument instead and counts as having it unless it fails within the
// reach wait.

#include <string>

namespace tdw::helper {

struct HandOverResult {
  enum class Kind { Done, DeviceNotFound, NoDeviceList, Failed };
  Kind kind = Kind::Done;
  // For Failed: one German sentence that says why. For NoDeviceList: why
  // the application has no device list, as it says.
  std::string problem;
};

HandOverResult handToApplication(const std::string& url);

} // namespace tdw::helper
