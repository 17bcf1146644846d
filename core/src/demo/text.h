#pragma once

// Text helpers of demo mode: lossy UTF-8 decoding of request bytes, splitting
// at Unicode white space and Unicode lower case for sorting display names.

#include <string>
#include <string_view>
#include <vector>

namespace tdw::demo {

// The bytes as UTF-8 text: every ill-formed sequence (its maximal subpart, as
// the Unicode standard recommends) becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The maximal runs of characters that are not Unicode white space.
std::vector<std::string_view> split_words(std::string_view text);

// Whether `text` equals `lower` (lower-case ASCII) without regard to ASCII letter case.
bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower);

// Unicode lower case of UTF-8 text, one character at a time.
std::string to_lower(std::string_view text);

} // namespace tdw::demo
