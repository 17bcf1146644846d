#pragma once

// What goes over the running Tidewell's socket. A sender connects, writes
// one message line and waits for one answer line:
//
//   message  "open" or a tidewell: URL, at most kMaxLine bytes, then "\n"
//   answer   "OK\n" once the instance has carried the message out,
//            "NOTFOUND\n" when it named a device the instance does not know,
//            "NOLIST " and a reason, then "\n", when the instance has no
//            device list to look the device up in (its core did not start,
//            or its refresh failed),
//            "NOTDONE " and a reason, then "\n", when the instance does not
//            carry the message out (it cannot read the URL, the line is too
//            long, or the application quits before the action ran);
//            at most kMaxAnswerLine bytes
//
// The instance carries a message out only while its sender still waits for
// the answer: a sender keeps its connection open until the answer comes or
// its own wait is over, and then closes it. A line followed by the end of
// the stream, or on a connection the sender has closed, is dropped
// unanswered, both when the instance reads it and before an action that
// waited for the device list runs: a start that was told its message
// failed never has it carried out later. Every line that the instance reads
// while its sender waits is answered; a connection that ends without an
// answer is a failure to its sender, never success.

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
  enum class Kind { Done, DeviceNotFound, NoDeviceList, NotDone };
  Kind kind = Kind::Done;
  // For NoDeviceList: why there is none; for NotDone: why the message was
  // not carried out; as the user reads it.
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
