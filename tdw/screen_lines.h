#pragma once

// What tdw writes to a terminal, in lines that fit one of 80 columns: its
// own texts, and ssh's questions as it asks them. Columns are counted as a
// terminal counts them (util::terminal_columns: a wide character two, a
// combining mark none, one the tables do not know two). A line is broken
// at the last blank that keeps it within 79 columns (a word longer than
// that, at the last character that fits), and loses its blanks at the end.

#include <string>
#include <string_view>

namespace tdw::helper {

// One of tdw's own texts (starting "tdw: "), its lines after the first
// indented by five blanks.
std::string tdw_lines(std::string_view text);

// Whose question tdw shows: ssh's own, in ssh's words, or the server's,
// which comes as "(user@host) " and the server's text, with the server's
// notices, if any, on lines of their own before its question.
enum class Asker { Ssh, Server };

// The question as the terminal shows it, its lines kept. Nothing in it
// moves the cursor or hides: every blank (a no-break space, a tab) and
// every character that draws nothing in columns of its own (a Hangul
// filler, the braille blank) is an ASCII blank, and control and format
// characters (a title sequence, a carriage return, a direction override, a
// zero-width space) and the others that draw nothing (a variation
// selector) are removed. A longer line is broken, its rest
// indented by two blanks. Of a server's question, every line after the
// first is indented by two blanks as well, its own leading blanks dropped:
// no line of the server's can pass for one of tdw's, which start at the
// margin or five blanks in. A question that ends in blanks (the space
// before the answer) ends in one.
std::string shown(std::string_view question, Asker asker);

} // namespace tdw::helper
