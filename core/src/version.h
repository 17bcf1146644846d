#pragma once

// The version of this build. CMake's project version is its one source: the
// build passes it in as TDW_VERSION, and the core's version text and the
// HTTP user agent both come from here.

#include <string_view>

namespace tdw {

inline constexpr std::string_view kVersion = TDW_VERSION;
inline constexpr std::string_view kUserAgent = "Tidewell/" TDW_VERSION;

} // namespace tdw
