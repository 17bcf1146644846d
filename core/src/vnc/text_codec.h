#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tdw::vnc {

// The code points of a UTF-8 text. A byte that does not start a valid
// sequence counts as one character of its own value and is never dropped.
std::vector<char32_t> utf8_code_points(std::string_view text);

// One byte per character: the code point when it is below 256, else '?'.
std::vector<std::uint8_t> to_latin1_lossy(std::string_view text);

} // namespace tdw::vnc
