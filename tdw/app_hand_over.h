#pragma once

// Hands a tidewell: URL to the application, the way a second launch of the
// application does: to the running instance over its socket, or, when none
// runs, by starting the program `tidewell` that lies beside tdw with the URL
// as its argument, in a session of its own.
//
// A started application counts as having the URL once it listens on its
// socket, or once it ends with status 0 (it handed the URL to an instance
// that started in the meantime), or when after kStartWait it still runs
// without either. It fails when it ends with another status before.

#include <chrono>
#include <optional>
#include <string>

namespace tdw::helper {

inline constexpr std::chrono::seconds kStartWait{10};

// None once the URL is handed over, else one German sentence that says why not.
std::optional<std::string> handToApplication(const std::string& url);

} // namespace tdw::helper
