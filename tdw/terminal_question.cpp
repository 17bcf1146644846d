#include "terminal_question.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "owned_fd.h"
#include "write_all.h"

namespace tdw::helper {
namespace {

// The signals caught while the question runs (readpassphrase's list).
constexpr std::array<int, 9> kCaught = {SIGALRM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT,
                                        SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU};

bool stops(int signal) { return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU; }

// What the handler saw.
volatile std::sig_atomic_t g_seen[NSIG];

extern "C" void note_signal(int signal) { g_seen[signal] = 1; }

// The caught signals' handlers, from construction to destruction; the
// dispositions they replaced come back with the destructor.
class CaughtSignals {
 public:
  CaughtSignals() {
    for (int signal : kCaught) g_seen[signal] = 0;
    struct sigaction catching {};
    catching.sa_handler = note_signal;
    // No SA_RESTART: a read or poll the signal interrupts returns.
    catching.sa_flags = 0;
    sigemptyset(&catching.sa_mask);
    for (int signal : kCaught) sigaddset(&catching.sa_mask, signal);
    for (std::size_t i = 0; i < kCaught.size(); ++i) ::sigaction(kCaught[i], &catching, &before_[i]);
  }
  ~CaughtSignals() {
    for (std::size_t i = 0; i < kCaught.size(); ++i) ::sigaction(kCaught[i], &before_[i], nullptr);
  }
  CaughtSignals(const CaughtSignals&) = delete;
  CaughtSignals& operator=(const CaughtSignals&) = delete;

 private:
  std::array<struct sigaction, kCaught.size()> before_{};
};

bool any_seen() {
  for (int signal : kCaught) {
    if (g_seen[signal]) return true;
  }
  return false;
}

// The question's settings from construction to destruction: its echo, and
// a line to type in. A question that comes while ssh holds the terminal
// for a session (a shared connection to allow, updated host keys) finds
// it raw: no line editing, Enter a carriage return that echoes as "^M",
// and line feeds that do not go back to the margin. So the question has
// lines as the terminal has them before a session: erase and kill work,
// Enter ends the line and echoes as a new line. Signals from keys stay as
// they were: in a session Ctrl-C is the remote program's, and must not end
// ssh. A program outside the terminal's foreground gets SIGTTOU for the
// change; the caught signal ends the attempt (changed() is false) and the
// question stops until it goes on.
class LineToTypeIn {
 public:
  LineToTypeIn(int tty, const termios& original, Echo echo) : tty_(tty), original_(original) {
    termios asking = original;
    if (echo == Echo::Off) {
      asking.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    } else {
      asking.c_lflag |= ECHO;
    }
    asking.c_lflag |= ICANON | ECHOE | ECHOK | IEXTEN;
    asking.c_iflag = (asking.c_iflag | ICRNL) & ~static_cast<tcflag_t>(INLCR | IGNCR);
    asking.c_oflag |= OPOST | ONLCR;
    // TCSAFLUSH drops what was typed before the prompt, which was echoed.
    while (::tcsetattr(tty_, TCSAFLUSH, &asking) != 0) {
      if (errno != EINTR || any_seen()) {
        error_ = errno;
        return;
      }
    }
    changed_ = true;
  }
  ~LineToTypeIn() {
    if (!changed_) return;
    // Out of the foreground by now (a stop), the settings cannot be set back
    // without stopping; the next round sets them, from the same original.
    const std::sig_atomic_t sigttou = g_seen[SIGTTOU];
    g_seen[SIGTTOU] = 0;
    while (::tcsetattr(tty_, TCSAFLUSH, &original_) != 0 && errno == EINTR && !g_seen[SIGTTOU]) {
    }
    g_seen[SIGTTOU] = g_seen[SIGTTOU] | sigttou;
  }
  LineToTypeIn(const LineToTypeIn&) = delete;
  LineToTypeIn& operator=(const LineToTypeIn&) = delete;

  bool changed() const { return changed_; }
  int error() const { return error_; }

 private:
  int tty_;
  termios original_;
  bool changed_ = false;
  int error_ = 0;
};

// The caught signals as a set.
sigset_t caught_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kCaught) sigaddset(&set, signal);
  return set;
}

// Reads one line into `answer.typed`, byte by byte, until its end, the end
// of input, a caught signal or a failure. The caught signals are held back
// from the look at `g_seen` to the wait for a key, whose system call lets
// them in: one that comes in between ends that wait, so none is left
// unnoticed until the user presses Enter. While tdw waits, a handler thus
// runs inside the system call, where a runtime that intercepts signals
// (ThreadSanitizer's) calls it at once; coming anywhere else, such a
// runtime may put it off, or lose it.
TerminalAnswer::Kind read_line(int tty, TerminalAnswer& answer) {
  const sigset_t caught = caught_set();
  pollfd watch{tty, POLLIN, 0};
  for (;;) {
    sigset_t open;
    ::sigprocmask(SIG_BLOCK, &caught, &open);
    const bool seen = any_seen();
    const int ready = seen ? 0 : ::ppoll(&watch, 1, nullptr, &open);
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &open, nullptr);
    if (seen) return TerminalAnswer::Kind::Interrupted;
    if (ready < 0) {
      if (error == EINTR) continue;
      answer.error = error;
      return TerminalAnswer::Kind::NoTerminal;
    }
    if (watch.revents == 0) continue;
    // The byte goes straight into the wiped buffer; past its end into a
    // byte that is cleared at once.
    char overflow = 0;
    char* byte = answer.typed.spare_size() > 0 ? answer.typed.spare() : &overflow;
    const ssize_t n = ::read(tty, byte, 1);
    const char got = *byte;
    *byte = 0;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      answer.error = errno;
      return TerminalAnswer::Kind::NoTerminal;
    }
    if (n == 0) return TerminalAnswer::Kind::EndOfInput;
    if (got == '\n' || got == '\r') return TerminalAnswer::Kind::Typed;
    if (byte != &overflow) {
      *byte = got;
      answer.typed.commit(1);
    }
  }
}

// Raises the caught stop signals again, now that their dispositions are
// back: the process stops here until it is told to go on.
void stop_as_asked() {
  for (int signal : kCaught) {
    if (stops(signal) && g_seen[signal]) ::raise(signal);
  }
}

int ending_signal() {
  for (int signal : kCaught) {
    if (!stops(signal) && g_seen[signal]) return signal;
  }
  return 0;
}

} // namespace

TerminalAnswer ask_on_terminal(std::string_view notice, std::string_view prompt, Echo echo) {
  TerminalAnswer answer;
  const OwnedFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios original{};
  if (!tty || ::tcgetattr(tty.get(), &original) != 0) {
    answer.error = errno;
    return answer;
  }
  // ssh holds the terminal for a session: the cursor stands where the
  // session left it, behind a remote prompt, say. The question starts at
  // the margin of a row of its own, where its lines are measured from.
  const bool in_session = (original.c_lflag & ICANON) == 0;
  if ((in_session && !write_all(tty.get(), "\r\n")) ||
      (!notice.empty() && !write_lines(tty.get(), std::string(notice) + "\n"))) {
    answer.error = errno;
    return answer;
  }

  for (;;) {
    TerminalAnswer round;
    {
      const CaughtSignals caught;
      const LineToTypeIn asking(tty.get(), original, echo);
      if (asking.changed()) {
        round.kind = write_all(tty.get(), prompt) ? read_line(tty.get(), round)
                                                  : TerminalAnswer::Kind::NoTerminal;
        if (round.kind == TerminalAnswer::Kind::NoTerminal && round.error == 0) round.error = errno;
        // The user's Enter moved to the next line only where it was echoed.
        if (echo == Echo::Off || round.kind != TerminalAnswer::Kind::Typed) write_all(tty.get(), "\n");
      } else if (any_seen()) {
        round.kind = TerminalAnswer::Kind::Interrupted;
      } else {
        round.error = asking.error();
      }
    } // echo back on, then the signals' own dispositions
    if (const int signal = ending_signal()) {
      answer.kind = TerminalAnswer::Kind::Interrupted;
      answer.signal = signal;
      return answer;
    }
    // Only stops are left: as readpassphrase does, even a line that was
    // ended meanwhile is asked for again once the program goes on.
    if (any_seen()) {
      stop_as_asked();
      continue;
    }
    return round;
  }
}

bool tell_on_terminal(std::string_view text) {
  const OwnedFd tty(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
  return tty && write_lines(tty.get(), text);
}

} // namespace tdw::helper
