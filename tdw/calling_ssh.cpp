#include "calling_ssh.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "owned_fd.h"

namespace tdw::helper {
namespace {

// The ssh the launch script runs.
constexpr const char* kSshProgram = "/usr/bin/ssh";

// How long an ended ssh may take to go, for each of the two signals.
constexpr int kGraceMs = 5000;

// The system calls themselves: the C library's wrappers are not in every
// version, and the header of glibc 2.36 declares them without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
bool send_signal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u) == 0; }

// Whether the running program of `pid` is the file kSshProgram (the same
// file, whatever path led to it).
bool runs_ssh(pid_t pid) {
  struct stat running {};
  struct stat ssh {};
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  return ::stat(exe.c_str(), &running) == 0 && ::stat(kSshProgram, &ssh) == 0 && running.st_dev == ssh.st_dev &&
         running.st_ino == ssh.st_ino;
}

// Waits until the process of `pidfd` has ended, at most kGraceMs.
bool ended_within_grace(int pidfd) {
  pollfd watch{pidfd, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&watch, 1, kGraceMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

SshEnding failed(int error) { return {SshEnding::Kind::Failed, error}; }

} // namespace

SshEnding end_calling_ssh(pid_t parent) {
  if (parent <= 1) return {};
  const OwnedFd process(open_pidfd(parent));
  if (!process) return errno == ESRCH ? SshEnding{} : failed(errno);
  // Still the parent once the pidfd holds it: the id names the process that
  // started tdw, not one that took the id over after the parent ended.
  if (::getppid() != parent || !runs_ssh(parent)) return {};
  if (!send_signal(process.get(), SIGTERM)) {
    return errno == ESRCH ? SshEnding{SshEnding::Kind::Ended, 0} : failed(errno);
  }
  if (!ended_within_grace(process.get())) {
    if (!send_signal(process.get(), SIGKILL) && errno != ESRCH) return failed(errno);
    if (!ended_within_grace(process.get())) return failed(ETIMEDOUT);
  }
  return {SshEnding::Kind::Ended, 0};
}

} // namespace tdw::helper
