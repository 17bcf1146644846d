#pragma once

// Asks the user one of ssh's questions in the terminal, as ssh itself asks
// when it has no askpass program: on the controlling terminal (/dev/tty),
// whatever standard input and output are, one line. The password is asked
// with echo off; a question whose answer may be seen (yes or no to a host
// key) with echo on. A terminal that ssh holds raw for a session is asked
// in lines as well: line editing, and Enter as a new line; the question
// starts at the margin of a row of its own, wherever the session left the
// cursor, and every line that tdw writes ends at the margin.
//
// As readpassphrase(3) does, the terminal's settings are restored on every
// way out: the signals that end or stop a program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM, SIGPIPE; SIGTSTP, SIGTTIN, SIGTTOU) are caught while the
// question runs, echo is turned on again, and only then do they take their
// usual effect. A stop ends the question for as long as the program is
// stopped; once it goes on, the prompt is written again and what was typed
// before is dropped. A line feed is written after the line however it
// ended, but for a line ended with an echoed Enter.

#include <string_view>

#include "askpass/secret_bytes.h"

namespace tdw::helper {

struct TerminalAnswer {
  enum class Kind {
    Typed,       // the user ended a line: `typed` holds it, without its end
    EndOfInput,  // the input ended (Ctrl-D on an empty line) before a line did
    Interrupted, // a signal that ends a program came: `signal`
    NoTerminal,  // no controlling terminal, or it cannot be used: `error`
  };
  Kind kind = Kind::NoTerminal;
  // What the user typed, wiped when the answer goes. Of a longer line only
  // the first kMaxTyped bytes are kept, as ssh keeps no more of its own
  // prompt's answer.
  askpass::SecretBytes typed{kMaxTyped};
  int signal = 0;
  int error = 0;

  static constexpr std::size_t kMaxTyped = 1023;
};

enum class Echo { Off, On };

// Writes `notice` and a line feed (nothing for an empty notice), then
// `prompt`, to the terminal and reads one line. Both texts must be free of
// control characters but line feeds. For Interrupted the signal's own
// disposition is back in place but the signal has not been raised again:
// the caller raises it once it has done what must come first.
TerminalAnswer ask_on_terminal(std::string_view notice, std::string_view prompt, Echo echo = Echo::Off);

// Writes `text` to the terminal, asking nothing; false where there is no
// terminal or the text could not be written whole.
bool tell_on_terminal(std::string_view text);

} // namespace tdw::helper
