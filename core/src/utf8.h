#pragma once

// UTF-8 helpers for text that comes from outside (program output, HTTP bodies).

#include <string>
#include <string_view>
#include <vector>

namespace tdw::util {

// The bytes as valid UTF-8: every invalid sequence (each maximal invalid
// subpart, as the Unicode standard recommends) becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The words of the text: maximal runs of characters that are not Unicode
// White_Space, in order.
std::vector<std::string_view> split_white_space(std::string_view text);

} // namespace tdw::util
