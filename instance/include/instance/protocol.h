#pragma once

// What goes over the running Tidewell's socket. A sender connects, writes
// one message line and may wait for one answer line:
//
//   message  "open" or a tidewell: URL, at most kMaxLine bytes, then "\n"
//   answer   "OK\n" once the instance has carried the message out,
//            "NOTFOUND\n" when it named a device the instance does not know,
//            "NOLIST " and a reason, then "\n", when the instance has no
//            device list to look the device up in (its core did not start,
//            or its refresh failed); at most kMaxAnswerLine bytes
//
// An instance may also close the connection without an answer (one built
// before answers existed does, and so does one that drops a message); a
// sender counts that as handed over.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tdw::instance {

// The longest message line the running instance reads, line feed excluded.
inline constexpr std::size_t kMaxLine = 8192;

// Whether a line (without its line feed) has the form of a message: not
// empty, at most kMaxLine bytes, without line feed or NUL, and "open" or a
// text that begins with the scheme "tidewell:" in any letter case. The
// instance reads the URL itself.
bool isMessage(std::string_view line);

// The longest answer line, line feed excluded.
inline constexpr std::size_t kMaxAnswerLine = 1024;

struct Answer {
  enum class Kind { Done, DeviceNotFound, NoDeviceList };
  Kind kind = Kind::Done;
  // For NoDeviceList: why there is none, as the user reads it.
  std::string reason;

  bool operator==(const Answer&) const = default;
};

// The answer's line, line feed included. A reason's line breaks become
// blanks, and a reason too long for the line is cut, never inside a
// character.
std::string answerLine(const Answer& answer);

// The answer a line (without its line feed) stands for; none for any other.
std::optional<Answer> parseAnswer(std::string_view line);

// One line gathered from bytes as they arrive, however they are split.
class LineReader {
 public:
  enum class State { Reading, Complete, TooLong };

  explicit LineReader(std::size_t max_line) : max_line_(max_line) {}

  // Adds received bytes; what follows the line's end is ignored.
  State add(std::string_view bytes);
  State state() const { return state_; }
  // The line without its line feed, once Complete.
  const std::string& line() const { return buffer_; }

 private:
  std::size_t max_line_;
  std::string buffer_;
  State state_ = State::Reading;
};

} // namespace tdw::instance
