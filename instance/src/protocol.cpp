#include "instance/protocol.h"

#include <algorithm>

namespace tdw::instance {
namespace {

constexpr std::string_view kOpen = "open";
constexpr std::string_view kScheme = "tidewell:";
constexpr std::string_view kDone = "OK";
constexpr std::string_view kNotFound = "NOTFOUND";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

} // namespace

bool isMessage(std::string_view line) {
  if (line.empty() || line.size() > kMaxLine) return false;
  if (line.find('\n') != std::string_view::npos || line.find('\0') != std::string_view::npos) return false;
  return line == kOpen || startsWithIgnoringCase(line, kScheme);
}

std::string_view answerLine(Answer answer) {
  switch (answer) {
  case Answer::Done: return "OK\n";
  case Answer::DeviceNotFound: return "NOTFOUND\n";
  }
  return "OK\n";
}

std::optional<Answer> parseAnswer(std::string_view line) {
  if (line == kDone) return Answer::Done;
  if (line == kNotFound) return Answer::DeviceNotFound;
  return std::nullopt;
}

LineReader::State LineReader::add(std::string_view bytes) {
  if (state_ != State::Reading) return state_;
  const std::size_t end = bytes.find('\n');
  buffer_.append(bytes.substr(0, end));
  if (buffer_.size() > max_line_) {
    state_ = State::TooLong;
    buffer_.clear();
  } else if (end != std::string_view::npos) {
    state_ = State::Complete;
  }
  return state_;
}

} // namespace tdw::instance
