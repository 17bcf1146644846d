// A stand-in for the ssh that runs tdw as its askpass program, for the tests
// of what tdw does to its caller and of what it says from one question to
// the next. Copied to a file named "ssh" (or any other name), it is started
// as
//   ssh [--terminal [--raw] [--err-to-screen]] [--ignore-term]
//       [--remove-self] [--tdw-cannot-signal] [--proxy-command LINE]
//       [--status N] [--target-last] TDW-ERR TDW QUESTION...
// and starts TDW once for each QUESTION in turn, as ssh does, the next once
// the last has ended; then it ends with status N (0 without --status), as
// ssh ends with 255 when its server refused it. Where it is the first
// process of its namespace, it first writes "first process of its
// namespace". TDW's standard error goes to the file TDW-ERR (for
// all of them), its standard output, the answer, to TDW-ERR.answer.
// Without --terminal, TDW runs in a session of its own, without a terminal;
// with it, on the stand-in's controlling terminal, in its foreground;
// --err-to-screen leaves TDW's standard error the stand-in's own, the
// terminal, as ssh leaves it (TDW-ERR then holds nothing);
// --raw first sets that terminal as ssh sets it for a session and writes a
// remote prompt there, "remote$ " without a line end, and after the last
// QUESTION writes "terminal as set" when it still is so, else "terminal
// changed".
// --ignore-term keeps it running after a SIGTERM, which it notes, until
// SIGKILL ends it; --remove-self first removes its own file, as an upgrade
// replaces ssh while it runs; --tdw-cannot-signal starts TDW where its
// signals to other processes fail (EPERM), as to an ssh of another user.
// --proxy-command first runs LINE with /bin/sh -c, as ssh runs a
// ProxyCommand (a jump host's ssh, with "exec", behind a shell, or detached
// from the tree), and copies what comes through the pipe of its standard
// output to the stand-in's until everything that holds the pipe has ended,
// a process that left the tree too; then it asks its own questions.
// --target-last takes the last word for ssh's target, as a launch script
// gives it, and not for a question.
// As
//   ssh [--remove-self] --run PROGRAM ARG...
// it starts PROGRAM ARG... as its child (the jump host's ssh, as ProxyJump
// does; TDW, as ssh runs its askpass program; a program in between), waits
// for it and ends as it ended;
//   ssh --run-as UID PROGRAM ARG...
// does the same, the child with the user and group UID (as root), so that
// the stand-in is another user's process for it;
//   ssh --subreaper PROGRAM ARG...
// marks itself a child subreaper, to which the orphans of its descendants
// go, and then runs PROGRAM ARG... in its own process, as a terminal's
// command may run the launch script.
// On standard output it writes "tdw N" (the process id) for each TDW it
// starts. Then it waits, at most 30 seconds, and writes what came first:
//   "SIGTERM; tdw had written: TEXT" (TEXT: what TDW-ERR held when the
//        signal came; one line more or less than tdw wrote shows the order),
//        and it ends with status 143, as ssh does
//   "tdw ended with status N" or "tdw ended by signal N", with
//        ", answered: TEXT" when TDW wrote TEXT (and a line feed); then the
//        next QUESTION
//   "nothing within 30 seconds"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string text_of(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char bytes[512];
  for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;) text.append(bytes, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

bool remove_own_file() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return ::unlink(path) == 0;
}

int say(const std::string& line, int status) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
  return status;
}

// From here on, and in the programs this process runs, every signal sent
// through a pidfd fails with EPERM.
bool deny_pidfd_signals() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Runs the program as a child, with the user and group `uid` unless it is
// negative, and ends as it ended.
int run(char** argv, long uid = -1) {
  const pid_t inner = ::fork();
  if (inner < 0) return say("cannot start " + std::string(argv[0]), 2);
  if (inner == 0) {
    const auto user = static_cast<uid_t>(uid);
    const auto group = static_cast<gid_t>(uid);
    if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                     ::setresuid(user, user, user) != 0)) {
      ::_exit(126);
    }
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(inner, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `line` as ssh runs a ProxyCommand and copies what comes through its
// standard output to this one's, until nothing holds the pipe any more.
bool run_proxy_command(const char* line) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  const pid_t shell = ::fork();
  if (shell < 0) return false;
  if (shell == 0) {
    if (::dup2(pipe_ends[1], STDOUT_FILENO) < 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", line, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  char bytes[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], bytes, sizeof bytes)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    std::fwrite(bytes, 1, static_cast<std::size_t>(n), stdout);
    std::fflush(stdout);
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

// The controlling terminal as ssh sets it while a session runs (its
// enter_raw_mode): no line editing, no echo, no signals from keys, no
// carriage return added to a line feed.
bool enter_raw_mode(termios& raw) {
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0 || ::tcgetattr(tty, &raw) != 0) return false;
  raw.c_iflag |= IGNPAR;
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXANY | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  constexpr std::string_view kPrompt = "remote$ ";
  const bool set = ::tcsetattr(tty, TCSADRAIN, &raw) == 0 && ::tcgetattr(tty, &raw) == 0 &&
                   ::write(tty, kPrompt.data(), kPrompt.size()) == static_cast<ssize_t>(kPrompt.size());
  ::close(tty);
  return set;
}

bool terminal_as(const termios& expected) {
  termios now{};
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  const bool read = tty >= 0 && ::tcgetattr(tty, &now) == 0;
  if (tty >= 0) ::close(tty);
  return read && now.c_iflag == expected.c_iflag && now.c_oflag == expected.c_oflag &&
         now.c_lflag == expected.c_lflag;
}

std::string how_it_ended(int status) {
  return WIFEXITED(status) ? "tdw ended with status " + std::to_string(WEXITSTATUS(status))
                           : "tdw ended by signal " + std::to_string(WTERMSIG(status));
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string_view(argv[1]) == "--remove-self" && std::string_view(argv[2]) == "--run") {
    return remove_own_file() ? run(argv + 3) : say("the own file cannot be removed", 2);
  }
  if (argc > 2 && std::string_view(argv[1]) == "--run") return run(argv + 2);
  if (argc > 3 && std::string_view(argv[1]) == "--run-as") return run(argv + 3, std::stol(argv[2]));
  if (argc > 2 && std::string_view(argv[1]) == "--subreaper") {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return say("cannot become a subreaper", 2);
    ::execv(argv[2], argv + 2);
    return say("cannot run " + std::string(argv[2]), 127);
  }
  if (::getpid() == 1) say("first process of its namespace", 0);
  bool terminal = false, ignore_term = false, cannot_signal = false, raw = false, err_to_screen = false;
  const char* proxy_command = nullptr;
  int end_status = 0;
  int first = 1;
  for (; first < argc && std::string_view(argv[first]).starts_with("--"); ++first) {
    const std::string_view option = argv[first];
    if (option == "--terminal") {
      terminal = true;
    } else if (option == "--raw") {
      raw = true;
    } else if (option == "--err-to-screen") {
      err_to_screen = true;
    } else if (option == "--ignore-term") {
      ignore_term = true;
    } else if (option == "--tdw-cannot-signal") {
      cannot_signal = true;
    } else if (option == "--proxy-command" && first + 1 < argc) {
      proxy_command = argv[++first];
    } else if (option == "--status" && first + 1 < argc) {
      end_status = std::stoi(argv[++first]);
    } else if (option == "--target-last") {
      --argc;
    } else if (option != "--remove-self" || !remove_own_file()) {
      return say("unknown option, or the own file cannot be removed", 2);
    }
  }
  if (argc - first < 3) return say("usage: ssh [OPTION...] TDW-ERR TDW QUESTION...", 2);
  const std::string err = argv[first], answer = err + ".answer";
  const char* tdw_program = argv[first + 1];
  // No controlling terminal for tdw, whatever ran the tests.
  if (!terminal) ::setsid();
  termios raw_mode{};
  if (raw && !enter_raw_mode(raw_mode)) return say("cannot set the terminal raw", 2);
  // With the signals of its own as it got them, as ssh runs it.
  if (proxy_command && !run_proxy_command(proxy_command)) return say("cannot run the proxy command", 2);
  sigset_t watched, before;
  sigemptyset(&watched);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGCHLD);
  sigprocmask(SIG_BLOCK, &watched, &before);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (err_fd < 0) return say("cannot open " + err, 2);

  for (int question = first + 2; question < argc; ++question) {
    const pid_t tdw = ::fork();
    if (tdw < 0) return say("cannot start tdw", 2);
    if (tdw == 0) {
      sigprocmask(SIG_SETMASK, &before, nullptr);
      const int out = ::open(answer.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int none = ::open("/dev/null", O_RDWR);
      if (out < 0 || none < 0 || ::dup2(none, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(126);
      if (!err_to_screen && ::dup2(err_fd, 2) < 0) ::_exit(126);
      if (cannot_signal && !deny_pidfd_signals()) ::_exit(125);
      ::execl(tdw_program, tdw_program, argv[question], static_cast<char*>(nullptr));
      ::_exit(127);
    }
    say("tdw " + std::to_string(tdw), 0);
    const timespec limit{30, 0};
    for (bool ended = false; !ended;) {
      siginfo_t info{};
      const int signal = sigtimedwait(&watched, &info, &limit);
      if (signal == SIGTERM) {
        say("SIGTERM; tdw had written: " + text_of(err), 143);
        if (!ignore_term) return 143;
        continue;
      }
      int status = 0;
      if (signal == SIGCHLD && ::waitpid(tdw, &status, WNOHANG) == tdw) {
        std::string answered = text_of(answer);
        if (answered.ends_with('\n')) answered.pop_back();
        say(how_it_ended(status) + (answered.empty() ? "" : ", answered: " + answered), 0);
        ended = true;
      }
      if (signal < 0 && errno == EAGAIN) return say("nothing within 30 seconds", 1);
    }
  }
  if (raw) say(terminal_as(raw_mode) ? "terminal as set" : "terminal changed", 0);
  return end_status;
}
