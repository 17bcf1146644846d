/*
 * Builds and reads the one-line protocol between starts and the running instance. A message is
 * accepted only as "open" or as a line that begins with the tidewell: scheme in any letter case,
 * no longer than kMaxLine and free of line feeds and NUL. Answers are keyword lines whose reason
 * is flattened and cut to fit kMaxAnswerLine; parseAnswer reads what answerLine writes, and
 * LineReader gathers bytes up to the first line feed.
 */
#include "instance/protocol.h"

#include <algorithm>

namespace tdw::instance {
namespace {

constexpr std::string_view kOpen = "open";
constexpr std::string_view kScheme = "tidewell:";
constexpr std::string_view kDone = "OK";
constexpr std::string_view kNotFound = "NOTFOUND";
constexpr std::string_view kNoList = "NOLIST ";
constexpr std::string_view kNotDone = "NOTDONE ";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

// The reason on one line of at most `room` bytes, cut before the lead byte
// of a UTF-8 character.
std::string oneLine(std::string_view reason, std::size_t room) {
  std::string line;
  line.reserve(std::min(reason.size(), room + 1));
  // Only room + 1 bytes are copied, enough to tell whether the reason overflows; line breaks and
  // NUL become spaces, so the answer stays one line.
  for (const char c : reason.substr(0, room + 1)) line += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
  if (line.size() <= room) return line;
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  line.resize(end);
  return line;
}

} // namespace

bool isMessage(std::string_view line) {
  if (line.empty() || line.size() > kMaxLine) return false;
  if (line.find('\n') != std::string_view::npos || line.find('\0') != std::string_view::npos) return false;
  return line == kOpen || startsWithIgnoringCase(line, kScheme);
}

std::string answerLine(const Answer& answer) {
  switch (answer.kind) {
  case Answer::Kind::Done: break;
  case Answer::Kind::DeviceNotFound: return std::string(kNotFound) + '\n';
  case Answer::Kind::NoDeviceList:
    return std::string(kNoList) + oneLine(answer.reason, kMaxAnswerLine - kNoList.size()) + '\n';
  case Answer::Kind::NotDone:
    return std::string(kNotDone) + oneLine(answer.reason, kMaxAnswerLine - kNotDone.size()) + '\n';
  }
  return std::string(kDone) + '\n';
}

std::optional<Answer> parseAnswer(std::string_view line) {
  if (line == kDone) return Answer{};
  if (line == kNotFound) return Answer{Answer::Kind::DeviceNotFound, {}};
  if (line.starts_with(kNoList)) return Answer{Answer::Kind::NoDeviceList, std::string(line.substr(kNoList.size()))};
  if (line.starts_with(kNotDone)) return Answer{Answer::Kind::NotDone, std::string(line.substr(kNotDone.size()))};
  return std::nullopt;
}

LineReader::State LineReader::add(std::string_view bytes) {
  // Complete and TooLong stick, so bytes that come later are ignored.
  if (state_ != State::Reading) return state_;
  const std::size_t end = bytes.find('\n');
  // Bytes after the first line feed are discarded, and the line feed itself is never stored.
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
