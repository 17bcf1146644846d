// A stand-in for the ssh that runs tdw as its askpass program, for the tests
// of what tdw does to its caller. Copied to a file named "ssh" (or any other
// name), it is started as
//   ssh TDW-ERR TDW QUESTION [--remove-self]
// and starts TDW with ssh's QUESTION in a session of its own, without a
// terminal, TDW's standard error going to the file TDW-ERR. With
// --remove-self it first removes its own file, as an upgrade replaces ssh
// while it runs. It writes "tdw N" (tdw's process id) on a line of standard
// output. Then it waits, at most 30 seconds, and writes what came first:
//   "SIGTERM; tdw had written: TEXT" (TEXT: what TDW-ERR held when the
//        signal came), and it ends with status 143, as ssh does
//   "tdw ended with status N" when tdw ended with no signal to its caller
//   "nothing within 30 seconds"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string text_of(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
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
  return status;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return say("usage: ssh TDW-ERR TDW QUESTION [--remove-self]", 2);
  if (argc == 5 && (std::string_view(argv[4]) != "--remove-self" || !remove_own_file())) {
    return say("cannot remove the own file", 2);
  }
  // No controlling terminal for tdw, whatever ran the tests.
  ::setsid();
  sigset_t watched, before;
  sigemptyset(&watched);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGCHLD);
  sigprocmask(SIG_BLOCK, &watched, &before);

  const pid_t tdw = ::fork();
  if (tdw < 0) return say("cannot start tdw", 2);
  say("tdw " + std::to_string(tdw), 0);
  if (tdw == 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    const int err = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = ::open("/dev/null", O_RDWR);
    if (err < 0 || none < 0 || ::dup2(none, 0) < 0 || ::dup2(none, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::execl(argv[2], argv[2], argv[3], static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const timespec limit{30, 0};
  for (;;) {
    siginfo_t info{};
    const int signal = sigtimedwait(&watched, &info, &limit);
    if (signal == SIGTERM) return say("SIGTERM; tdw had written: " + text_of(argv[1]), 143);
    int status = 0;
    if (signal == SIGCHLD && ::waitpid(tdw, &status, WNOHANG) == tdw) {
      return say("tdw ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1), 0);
    }
    if (signal < 0 && errno == EAGAIN) return say("nothing within 30 seconds", 1);
  }
}
