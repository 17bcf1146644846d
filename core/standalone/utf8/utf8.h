#pragma once

// UTF-8 helpers: one decoder for the whole core, and what is built on it for
// text that comes from outside (program output, HTTP bodies, user input).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::util {

// One decoded character. A well-formed sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF) gives its code point and length; an
// ill-formed one gives U+FFFD with `length` covering its maximal subpart (at
// least one byte) and `truncated` set when the text ends inside it.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = true;
  bool truncated = false;
};
Utf8Char decode_utf8(std::string_view text, std::size_t index);

void append_utf8(std::string& out, char32_t code);

// Unicode White_Space.
bool is_white_space(char32_t code);

bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: every maximal ill-formed subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// C0 controls (U+0000 to U+001F), DEL and C1 controls (U+0080 to U+009F).
bool is_control(char32_t code);

// The text as valid UTF-8 (as utf8_lossy) with every control character
// removed. Names and texts from outside pass through this before they reach
// a terminal, a shell script or a window title, where ESC or BEL would be read
// as commands.
std::string without_controls(std::string_view text);

// The most characters plain_line keeps.
inline constexpr std::size_t kPlainLineLimit = 200;

// A text from outside (a server's message, a program's error output) made
// fit to show as one plain line: ill-formed UTF-8 replaced, line breaks, tabs
// and runs of white space turned into one blank, other control characters
// removed, trimmed, and cut after kPlainLineLimit characters with "…"
// appended.
std::string plain_line(std::string_view text);

// The words of the text: maximal runs of characters that are not Unicode
// White_Space, in order.
std::vector<std::string_view> split_white_space(std::string_view text);

// Unicode lower case, one character at a time, through the C library's
// C.UTF-8 tables (ASCII only where that locale is missing); ill-formed bytes
// are kept as they are.
std::string to_lower(std::string_view text);

// The columns a terminal gives a printable character, by the C library's
// C.UTF-8 tables (wcwidth): 2 for East Asian wide and fullwidth characters,
// 0 for combining marks and other characters of no width, 1 for the rest;
// 2, the most a terminal gives one, for a character the tables do not know
// (newer than they are) or where the locale is missing.
int terminal_columns(char32_t code);

// Unicode's format characters (general category Cf, as of Unicode 15):
// invisible, they steer the direction of text (U+202A to U+202E, U+2066 to
// U+2069), joining or hyphenation.
bool is_format_character(char32_t code);

// Where bytes stop being well-formed UTF-8: the sequence starting at `index`,
// of which the first `length` bytes were valid before a bad byte, or which
// breaks off at the end (`incomplete`).
struct Utf8Fault {
  std::size_t index = 0;
  std::size_t length = 0;
  bool incomplete = false;
};
std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes);

} // namespace tdw::util
