#pragma once

// Writing bytes straight to a file descriptor, with no stdio buffer between:
// a password that passes through here is held by no buffer but the caller's.

#include <string_view>

namespace tdw::helper {

// Writes all of `bytes`, going on after an interrupted or partial write;
// false on a failure, with errno set.
bool write_all(int fd, std::string_view bytes);

} // namespace tdw::helper
