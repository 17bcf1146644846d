#pragma once

#include <string>

namespace tdw::os {

// A random version-4 UUID as 32 lower-case hexadecimal digits, no hyphens.
// The bytes come from getrandom(2); when it fails this throws a Config
// CoreError rather than hand out a predictable value.
std::string uuid_v4_hex();

} // namespace tdw::os
