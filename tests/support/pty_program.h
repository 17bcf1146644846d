#pragma once

// A program run on a pseudo-terminal of its own, as in a terminal window: it
// leads a new session whose controlling terminal is the pseudo-terminal, and
// the test holds the other side, reads what the screen shows and types.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::test {

class PtyProgram {
 public:
  // Starts `argv[0]` (a path) with `argv`, this process's environment and
  // the `env` entries added. With `out` given, its standard output goes to
  // that file instead of the screen.
  explicit PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                      const std::filesystem::path& out = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads the screen until it shows `text` at or after `from`, 30 seconds at
  // most; the position just after the text, or npos when it did not come.
  std::size_t wait_for(std::string_view text, std::size_t from = 0);
  // Everything the screen showed so far.
  const std::string& screen() const { return screen_; }

  // Types the keys (Ctrl-C is "\x03", Ctrl-D "\x04", Ctrl-Z "\x1a").
  void type(std::string_view keys);
  // Waits until the terminal's line discipline has taken the keys typed so
  // far, also where it shows nothing of them (echo off): what is typed
  // reaches it some time after type() returns. For a terminal that reads
  // whole lines, while no whole line is waiting: nothing is taken from it.
  void wait_keys_taken() const;
  // Whether the terminal echoes typed keys.
  bool echoes() const;

  // Reads the screen until no process holds the terminal any more (30
  // seconds at most), then reaps the program: its exit status, 128 + the
  // signal when a signal ended it, -1 when it did not end.
  int wait_end();

 private:
  // Reads what is there within `slice`; false once no process holds the
  // terminal.
  bool read_some(std::chrono::milliseconds slice);

  pid_t pid_ = -1;
  int terminal_ = -1;
  bool closed_ = false;
  std::string screen_;
};

} // namespace tdw::test
