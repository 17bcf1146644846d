#include "screen_lines.h"

#include <unicode/uchar.h>

#include "utf8.h"

namespace tdw::helper {
namespace {

constexpr std::size_t kWidth = 79;
constexpr std::string_view kTdwIndent = "     ";
constexpr std::string_view kQuestionIndent = "  ";

std::string_view without_trailing_blanks(std::string_view text) {
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

std::string_view without_leading_blanks(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  return text;
}

// Characters that draw nothing where they stand: Unicode's default-ignorable
// code points, by ICU's table (the Hangul fillers U+115F, U+1160, U+3164
// and U+FFA0, variation selectors, the combining grapheme joiner, code
// points kept for more of them), and the braille pattern blank U+2800. The
// format characters among them are removed before this is asked.
bool draws_nothing(char32_t c) {
  return c == U'\u2800' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// One line of text as plain characters that each take their columns: valid
// UTF-8, every blank an ASCII one, no control or format character. A
// character that draws nothing is a blank where a terminal gives it
// columns (a filler), and is removed where it takes none (a variation
// selector, which is no blank inside a word).
std::string plain(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const util::Utf8Char c = util::decode_utf8(line, i);
    i += c.length;
    if (!c.valid) {
      util::append_utf8(out, U'\uFFFD');
    } else if (util::is_white_space(c.code)) {
      out += ' ';
    } else if (util::is_control(c.code) || util::is_format_character(c.code)) {
      continue;
    } else if (draws_nothing(c.code)) {
      if (util::terminal_columns(c.code) != 0) out += ' ';
    } else {
      util::append_utf8(out, c.code);
    }
  }
  return out;
}

// A plain `line` broken into lines of at most kWidth columns, each after
// the first starting with `indent`; blanks at the ends of lines dropped.
std::string wrapped(std::string_view line, std::string_view indent) {
  std::string lines;
  std::size_t room = kWidth;
  line = without_trailing_blanks(line);
  for (;;) {
    // The last blank after a word within `room` columns; else the first
    // character that does not fit. A character of no width stays with the
    // one before it.
    std::size_t cut = std::string_view::npos;
    std::size_t filled = line.size();
    bool word_seen = false;
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size();) {
      const util::Utf8Char c = util::decode_utf8(line, i);
      const auto columns = static_cast<std::size_t>(util::terminal_columns(c.code));
      if (column + columns > room) {
        filled = i;
        break;
      }
      if (line[i] == ' ' && word_seen) cut = i;
      if (line[i] != ' ') word_seen = true;
      column += columns;
      i += c.length;
    }
    if (filled == line.size()) return lines + std::string(line);
    if (line[filled] == ' ' && word_seen) cut = filled;
    const std::size_t end = cut == std::string_view::npos ? filled : cut;
    lines += std::string(without_trailing_blanks(line.substr(0, end))) + "\n" + std::string(indent);
    line = without_leading_blanks(line.substr(end));
    room = kWidth - indent.size();
  }
}

} // namespace

std::string tdw_lines(std::string_view text) { return wrapped(plain(text), kTdwIndent); }

std::string shown(std::string_view question, Asker asker) {
  std::string lines;
  for (std::size_t start = 0, number = 0;; ++number) {
    const std::size_t end = question.find('\n', start);
    std::string line = plain(question.substr(start, end - start));
    if (asker == Asker::Server && number > 0) {
      const std::string_view text = without_leading_blanks(line);
      line = text.empty() ? std::string() : std::string(kQuestionIndent) + std::string(text);
    }
    lines += wrapped(line, kQuestionIndent);
    if (end == std::string_view::npos) {
      // The space before the answer.
      if (line.ends_with(' ') && !without_trailing_blanks(line).empty()) lines += ' ';
      return lines;
    }
    lines += '\n';
    start = end + 1;
  }
}

} // namespace tdw::helper
