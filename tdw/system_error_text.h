#pragma once
// XXX-SYSERR placeholder until the shared table lands
#include <cstring>
#include <string>
namespace tdw::helper {
inline std::string system_error_text(int error) { return std::strerror(error); }
} // namespace tdw::helper
