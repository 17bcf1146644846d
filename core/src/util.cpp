/*
 * Implements the helpers declared in util.h. parse_time and to_rfc3339 sit on civil-date
 * arithmetic that converts to and from a count of days since 1970-01-01, so a time stamp is
 * days*86400 plus the time of day, minus the offset. shell_quote and split_args follow the shell's
 * rules for single quotes, double quotes and backslashes. trim and split_args walk the text with
 * decode_utf8.
 */
#include "util.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace tdw::util {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day falls at the end of the year and January and February
  // belong to the year before.
  y -= m <= 2;
  // Floors the division for negative years; an era is 400 years, or 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1. Example: 1970-01-01 gives y=1969, era=4, yoe=369,
  // doy=306 and doe=135080, and 4*146097+135080-719468 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil civil_from_days(std::int64_t z) {
  // Moves day 0 to 0000-03-01, undoing the final shift in days_from_civil.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March; mp 10 and 11 are January and February, whose year is one higher.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; parse_time checks the month before its day check calls this.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` decimal digits at `pos`.
bool digits(std::string_view s, std::size_t pos, std::size_t count, unsigned& out) {
  // Never reads past the end. On failure, out may hold a partial value.
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

// Whether zsh and a POSIX shell both read the word as itself without quotes.
// Besides the characters, zsh's "=" expansion matters: "=cmd" at the start of a
// word becomes the command's path, and where a word counts as an assignment
// (after export, or with MAGIC_EQUAL_SUBST) so does "=cmd" after "=" or ":".
// "~" is never left bare.
bool is_plain_shell_word(std::string_view word) {
  constexpr std::string_view kSafe = "@%+=:,./_-";
  // A leading "=" would trigger zsh's expansion to a command path.
  if (word.empty() || word.front() == '=') return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && kSafe.find(c) == std::string_view::npos) return false;
    // i is at least 1 here, since a leading "=" has already returned false.
    if (c == '=' && (word[i - 1] == '=' || word[i - 1] == ':')) return false;
  }
  return true;
}

// Copies the character's own bytes, valid or not, so words keep invalid bytes as given.
void append_char(std::string& word, std::string_view line, Utf8Char c, std::size_t at) {
  word.append(line.substr(at, c.length));
}

} // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8(text, begin);
    // An invalid byte decodes as U+FFFD, which is not white space, so it ends the trim.
    if (!is_white_space(c.code)) break;
    begin += c.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the last character's lead byte, never going before
    // begin.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Utf8Char c = decode_utf8(text, start);
    // If decoding from that lead does not end exactly at end, the tail is not one whole character,
    // and trimming stops.
    if (start + c.length != end || !is_white_space(c.code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::optional<Time> parse_time(std::string_view text) {
  const std::string_view s = trim(text);
  if (s.empty() || s.substr(0, 10) == "0001-01-01") return std::nullopt;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // digits checks its own bounds, and once the size is at least 19, s[4] through s[17] can be read
  // directly.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return std::nullopt;
  // A second of 60 is accepted and adds up to the same value as the next minute's first second.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  std::size_t pos = 19;
  // The fraction must hold at least one digit and is otherwise ignored; dropping it rounds towards
  // the earlier second.
  if (pos < s.size() && s[pos] == '.') {
    const std::size_t first = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == first) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    unsigned oh = 0, om = 0;
    // digits has already bounded pos+2, so pos+3 >= size is the check that guards s[pos+3].
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // Example: "+02:00" gives 7200, which is subtracted to reach UTC.
    offset = (s[pos] == '-' ? -1 : 1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // Example: "1970-01-02T00:00:00+01:00" gives 86400 - 3600 = 82800.
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::string to_rfc3339(Time seconds) {
  constexpr Time kMin = -62135596800;  // 0001-01-01T00:00:00Z
  constexpr Time kMax = 253402300799;  // 9999-12-31T23:59:59Z
  // Outside that range the output is 1970-01-01T00:00:00Z; inside it, the year always has four
  // digits.
  if (seconds < kMin || seconds > kMax) seconds = 0;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates toward zero, so a negative remainder is moved into 0..86399. Example: -1
  // gives days -1 and rest 86399, which is 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const Civil date = civil_from_days(days);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest % 3600 / 60),
                static_cast<long long>(rest % 60));
  return buffer;
}

Time now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::uint64_t seconds_after(Time earlier, Time later) {
  // Since later > earlier, the true difference fits in 64 unsigned bits, and unsigned subtraction
  // cannot overflow where the signed one could.
  if (later <= earlier) return 0;
  return static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
}

std::string shell_quote(std::string_view word) {
  if (is_plain_shell_word(word)) return std::string(word);
  // Nothing is special inside single quotes, so each ' is written as '\'', which closes, escapes
  // and reopens. Example: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::vector<std::string> split_args(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool started = false;
  char quote = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const Utf8Char c = decode_utf8(line, i);
    const std::size_t at = i;
    i += c.length;
    // Inside single quotes, every character up to the next ' is taken literally.
    if (quote == '\'') {
      if (c.code == '\'')
        quote = 0;
      else
        append_char(word, line, c, at);
    } else if (quote == '"') {
      if (c.code == '"') {
        quote = 0;
      } else if (c.code == '\\') {
        // Inside double quotes, a backslash takes the next character literally, whatever it is. A
        // backslash at the end of the line is dropped.
        if (i < line.size()) {
          const Utf8Char next = decode_utf8(line, i);
          append_char(word, line, next, i);
          i += next.length;
        }
      } else {
        append_char(word, line, c, at);
      }
    } else if (is_white_space(c.code)) {
      // Only a started word is pushed, so a run of white space gives no empty words.
      if (started) words.push_back(std::move(word));
      word.clear();
      started = false;
    } else if (c.code == '\'' || c.code == '"') {
      quote = static_cast<char>(c.code);
      // Opening a quote starts a word, so '' or "" yields an empty word.
      started = true;
    } else if (c.code == '\\') {
      // Outside quotes, a backslash keeps the next character. A final backslash is dropped and
      // starts no word.
      if (i < line.size()) {
        const Utf8Char next = decode_utf8(line, i);
        append_char(word, line, next, i);
        i += next.length;
        started = true;
      }
    } else {
      append_char(word, line, c, at);
      started = true;
    }
  }
  // A quote left open still yields what was read as the last word.
  if (started) words.push_back(std::move(word));
  return words;
}

} // namespace tdw::util
