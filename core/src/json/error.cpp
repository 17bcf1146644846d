/*
 * Builds json::Error values and turns a byte offset into a line and column. A positioned error
 * gets its text from set_position when it is built. A deferred error keeps its bare message as its
 * text until an enclosing reader calls set_position with a place found through position_after.
 */
#include "json/error.h"

#include <algorithm>
#include <cstring>

namespace tdw::json {

Error::Error(std::string message, std::size_t line, std::size_t column) : message_(std::move(message)) {
  set_position(line, column);
}

Error Error::deferred(std::string message, std::size_t cursor) {
  Error e;
  e.message_ = std::move(message);
  e.text_ = e.message_;
  e.cursor_ = cursor;
  return e;
}

void Error::set_position(std::size_t line, std::size_t column) {
  line_ = line;
  column_ = column;
  text_ = message_ + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Position position_after(std::string_view text, std::size_t consumed) noexcept {
  consumed = std::min(consumed, text.size());
  std::size_t line_start = 0;
  for (std::size_t i = consumed; i > 0; --i) {
    if (text[i - 1] == '\n') {
      line_start = i;
      break;
    }
  }
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
  return Position{1 + lines, consumed - line_start};
}

} // namespace tdw::json
