#pragma once

// Text helpers of demo mode's HTTP reading.

#include <string_view>

namespace tdw::demo {

// Whether `text` equals `lower` (lower-case ASCII) without regard to ASCII letter case.
bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower);

} // namespace tdw::demo
