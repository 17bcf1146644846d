#pragma once

// Writing bytes straight to a file descriptor, with no stdio buffer between:
// a password that passes through here is held by no buffer but the caller's.

#include <string_view>

namespace tdw::helper {

// Writes all of `bytes`, going on after an interrupted or partial write;
// false on a failure, with errno set.
bool write_all(int fd, std::string_view bytes);

// Writes lines of text as write_all does, each line feed as one that goes
// back to the margin where `fd` is a terminal that does not add the
// carriage return itself (ssh holds it so for a session): the lines end at
// the margin whatever the terminal's settings.
bool write_lines(int fd, std::string_view text);

} // namespace tdw::helper
