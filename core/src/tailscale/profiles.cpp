#include "tailscale/profiles.h"

#include <algorithm>
#include <optional>

#include "tailscale/lines.h"
#include "utf8.h"
#include "util.h"

namespace tdw::tailscale {
namespace {

// One line of the table, split into its three cells.
struct Cells {
  std::string_view id;
  std::string_view tailnet;
  std::string_view account; // with the "*" of the current profile
};

// Where the heading's words begin, counted in characters. The program lays
// the table out with a tab writer: every cell but the last is padded with
// spaces to its column's width in characters, so each column of every row
// begins where its heading word begins, and names may hold spaces.
std::vector<std::size_t> column_starts(std::string_view heading) {
  std::vector<std::size_t> starts;
  bool in_word = false;
  std::size_t chars = 0;
  for (std::size_t at = 0; at < heading.size(); ++chars) {
    const util::Utf8Char c = util::decode_utf8(heading, at);
    const bool white = util::is_white_space(c.code);
    if (!white && !in_word) starts.push_back(chars);
    in_word = !white;
    at += c.length;
  }
  return starts;
}

// Cuts the line where the heading's second, third and (when there is one)
// fourth column begin. None when a cut would fall inside a word: the line
// does not follow the heading's layout.
std::optional<Cells> cut_at_columns(std::string_view line, const std::vector<std::size_t>& starts) {
  std::size_t cuts[3] = {line.size(), line.size(), line.size()};
  const std::size_t wanted = std::min<std::size_t>(starts.size() - 1, 3);
  std::size_t next = 0;
  bool after_white = true;
  std::size_t chars = 0;
  for (std::size_t at = 0; at < line.size() && next < wanted; ++chars) {
    const util::Utf8Char c = util::decode_utf8(line, at);
    const bool white = util::is_white_space(c.code);
    if (chars == starts[next + 1]) {
      if (!after_white && !white) return std::nullopt;
      cuts[next++] = at;
    }
    after_white = white;
    at += c.length;
  }
  return Cells{line.substr(0, cuts[0]), line.substr(cuts[0], cuts[1] - cuts[0]),
               line.substr(cuts[1], cuts[2] - cuts[1])};
}

// A table whose heading does not name three columns: the words of the line,
// the account being the third and every later word.
std::optional<LocalProfile> from_words(std::string_view line) {
  const auto words = util::split_white_space(line);
  if (words.size() < 3) return std::nullopt;
  std::string account(words[2]);
  for (std::size_t w = 3; w < words.size(); ++w) {
    account += ' ';
    account += words[w];
  }
  return LocalProfile{std::string(words[0]), std::string(words[1]), std::move(account), false};
}

std::optional<LocalProfile> from_cells(const Cells& cells) {
  const std::string_view id = util::trim(cells.id);
  const std::string_view tailnet = util::trim(cells.tailnet);
  const std::string_view account = util::trim(cells.account);
  if (id.empty() || tailnet.empty() || account.empty()) return std::nullopt;
  return LocalProfile{std::string(id), std::string(tailnet), std::string(account), false};
}

// The current profile's account carries a trailing "*".
LocalProfile with_marker_read(LocalProfile p) {
  p.active = p.account.ends_with('*');
  while (p.account.ends_with('*')) p.account.pop_back();
  return p;
}

} // namespace

std::vector<LocalProfile> parse_profiles(std::string_view text) {
  std::vector<LocalProfile> profiles;
  const auto lines = split_lines(text);
  if (lines.empty()) return profiles;
  const std::vector<std::size_t> starts = column_starts(lines[0]);
  const bool by_columns = starts.size() >= 3;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::optional<LocalProfile> p;
    if (by_columns) {
      if (auto cells = cut_at_columns(lines[i], starts)) {
        p = from_cells(*cells);
      } else {
        p = from_words(lines[i]);
      }
    } else {
      p = from_words(lines[i]);
    }
    if (p) profiles.push_back(with_marker_read(std::move(*p)));
  }
  return profiles;
}

} // namespace tdw::tailscale
