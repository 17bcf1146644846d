#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace tdw::json {

// What a JSON reader found wrong: one message and the place where the reader
// stopped. Lines count from 1; columns count bytes from the start of their
// line, so the first byte of a line is column 1 and a place before the first
// byte of a line is column 0.
//
// Errors are thrown by the readers in this folder and caught by json::read()
// (read.h), which hands them back as a value. They never leave the JSON layer
// as exceptions.
class Error final : public std::exception {
public:
  Error(std::string message, std::size_t line, std::size_t column);

  // A failure whose place is only known to the enclosing record, list or map:
  // `cursor` is the offset up to which the reader had consumed the text when it
  // noticed the problem. The enclosing reader gives it its line and column.
  static Error deferred(std::string message, std::size_t cursor);

  // The message without the place.
  const std::string& message() const noexcept { return message_; }
  std::size_t line() const noexcept { return line_; }
  std::size_t column() const noexcept { return column_; }
  bool positioned() const noexcept { return line_ != 0; }

  // "{message} at line {line} column {column}"; the message alone for an
  // error that never got a place.
  const std::string& text() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

  // Used by the readers: the consumed offset of a deferred error, and giving it
  // its place.
  std::size_t cursor() const noexcept { return cursor_; }
  void set_position(std::size_t line, std::size_t column);

private:
  Error() = default;

  std::string message_;
  std::string text_;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
  std::size_t cursor_ = 0;
};

// Line and column of the place after `consumed` bytes of `text`, counted as
// described above (the column of the last consumed byte; 0 right after a line
// feed).
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};
Position position_after(std::string_view text, std::size_t consumed) noexcept;

} // namespace tdw::json
