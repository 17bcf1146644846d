#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tdw::askpass {

// The process id in a broker socket name "askpass-{pid}.sock" (a signed
// 32-bit decimal, optional sign), or none for any other name.
std::optional<int> socket_pid(std::string_view file_name);

// Removes the broker sockets in the broker's folder whose process no longer
// runs. Sockets of running processes, also other users', and files of other
// names stay. Failures are ignored.
void remove_stale_sockets(const std::filesystem::path& folder);

} // namespace tdw::askpass
