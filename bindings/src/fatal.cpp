/*
 * Writes one fatal message line to standard error, flushes it, then aborts the process.
 */
#include "fatal.h"

#include <cstdio>
#include <cstdlib>

namespace tdw::bindings {

void fatal(std::string_view message) noexcept {
  std::fprintf(stderr, "Tidewell core bindings: fatal error: %.*s\n",
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

} // namespace tdw::bindings
