#pragma once

// Small pure helpers shared across the core: time stamps, shell quoting and
// splitting, Unicode white-space trimming and UTF-8 checking. None keeps
// state or locks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models.h"
#include "utf8.h"

namespace tdw::util {

// Reads an RFC 3339 time stamp ("Z" or ±hh:mm offset, optional fraction) into
// Unix seconds, rounding towards the earlier second. Empty text and the zero
// time "0001-01-01…" give none, and so does anything that does not parse.
std::optional<Time> parse_time(std::string_view text);

// "YYYY-MM-DDThh:mm:ssZ" in UTC; seconds outside the years 1 to 9999 give the epoch.
std::string to_rfc3339(Time seconds);

// The system clock in whole Unix seconds.
Time now();

// How many seconds `later` lies after `earlier`, 0 when it does not; exact
// for any two times (a stored file may hold any).
std::uint64_t seconds_after(Time earlier, Time later);

// One word made safe for the POSIX shell and zsh: unchanged when it consists
// only of ASCII letters, digits and "@%+=:,./_-" and neither begins with "="
// nor holds "==" or ":=" (zsh would expand "=cmd" there), else single-quoted.
std::string shell_quote(std::string_view word);

// Splits a line into words the way a shell would, without any expansion.
std::vector<std::string> split_args(std::string_view line);

// Removes the Unicode White_Space characters at both ends of UTF-8 text.
std::string_view trim(std::string_view text);

// Whether the text is empty or consists only of Unicode white space.
bool is_blank(std::string_view text);


} // namespace tdw::util
