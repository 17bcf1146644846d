#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tdw::test {

// Connects to a broker socket, sends the bytes (then closes the sending side
// when `half_close`), and returns everything the broker sent until it closed
// the connection. None when the connection failed or nothing arrived within
// `wait_ms`.
std::optional<std::string> ask_broker(const std::filesystem::path& socket, std::string_view request,
                                      bool half_close = false, int wait_ms = 5000);

} // namespace tdw::test
