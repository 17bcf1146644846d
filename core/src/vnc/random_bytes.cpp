/*
 * Fills a vector of n bytes from getrandom. It loops because one call may deliver fewer bytes than
 * asked or be interrupted by a signal.
 */
#include "vnc/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "vnc/error.h"

namespace tdw::vnc {

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::size_t filled = 0;
  while (filled < n) {
    ssize_t got = ::getrandom(out.data() + filled, n - filled, 0);
    if (got < 0) {
      // An interrupted call is retried. Any other error is thrown with the system's message for
      // errno.
      if (errno == EINTR) continue;
      throw VncError::other("Keine Zufallszahlen verfügbar: " + std::system_category().message(errno));
    }
    // A return of zero would make no progress, so it fails instead of looping forever.
    if (got == 0) throw VncError::other("Keine Zufallszahlen verfügbar");
    filled += static_cast<std::size_t>(got);
  }
  return out;
}

} // namespace tdw::vnc
