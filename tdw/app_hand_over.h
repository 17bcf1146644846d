#pragma once

// Hands a tidewell: URL to the application, the way a second launch of the
// application does, and waits for its answer: to the running instance of
// the configuration over its socket, or, when none runs, by starting the
// program `tidewell` that lies beside tdw, in a session of its own, and
// handing the URL to it once it listens. Where no socket can be had (every
// runtime folder is too long or not the user's own), the started
// application gets the URL as its argument instead, and has it once it
// holds the instance lock with its window open.
//
// Every step has a deadline (instance::kUsualWaits): an application that
// does not listen, take the URL or answer in time fails the hand-over with
// a German sentence, and none is started while another start holds the
// instance lock. A started application's standard error goes to a file of
// tdw's until it runs: when it ends before it has taken the URL with a
// status other than 0 (0 means it found an instance that started in the
// meantime, which then gets the URL), what it said is the hand-over's
// failure. Without a graphical session (neither DISPLAY nor
// WAYLAND_DISPLAY) it is not started at all.

#include <string>

namespace tdw::helper {

struct HandOverResult {
  enum class Kind { Done, DeviceNotFound, NoDeviceList, Failed };
  Kind kind = Kind::Done;
  // For Failed: German text that says why, one line or what the started
  // application said. For NoDeviceList: why the application has no device
  // list, as it says.
  std::string problem;
};

HandOverResult handToApplication(const std::string& url);

} // namespace tdw::helper
