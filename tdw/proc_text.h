#pragma once

// A file of /proc, read whole.

#include <cstddef>
#include <optional>
#include <string>

namespace tdw::helper {

// The file's text; none where it cannot be read or holds more than `most`
// bytes.
std::optional<std::string> proc_text(const std::string& path, std::size_t most);

} // namespace tdw::helper
