/*
 * Writes bytes straight to a descriptor, retrying interrupted and partial writes; write_lines puts
 * a carriage return before each line feed on a terminal that adds none itself.
 */
#include "write_all.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tdw::helper {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool write_lines(int fd, std::string_view text) {
  termios settings{};
  // A failing tcgetattr (no terminal) or output that already maps line feeds sends the text
  // unchanged.
  if (::tcgetattr(fd, &settings) != 0 || ((settings.c_oflag & OPOST) && (settings.c_oflag & ONLCR))) {
    return write_all(fd, text);
  }
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return write_all(fd, lines);
}

} // namespace tdw::helper
