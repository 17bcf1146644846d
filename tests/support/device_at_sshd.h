#pragma once

// The engine's side of a connect to the test sshd (sshd_server.h): one
// device at it, the broker, and sshd's user with a stored password.

#include <filesystem>
#include <optional>
#include <string>

#include "support/launch_fakes.h"
#include "support/sshd_server.h"

namespace tdw::test {

// The key of the device at sshd.
inline constexpr const char* kDeviceAtSshd = "hs/1";

// Gives `engine` the device "loopback" (key "hs/1") at 127.0.0.1 and sshd's
// port, `password` stored for sshd's user, `helper` as ssh's askpass
// program, its launch scripts in `dir`/cache and its broker started in
// `dir`/config. Why the broker did not start, or none.
std::optional<std::string> put_device_at_sshd(FakeEngine& engine, const SshdServer& sshd,
                                              const std::filesystem::path& dir, const std::filesystem::path& helper,
                                              const std::string& password);

} // namespace tdw::test
