#include "calling_ssh.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "proc_view.h"
#include "process_stat.h"
#include "ssh_processes.h"

namespace tdw::helper {
namespace {

// How long an ended ssh may take to go, for each of the two signals.
constexpr int kGraceMs = 5000;

// The system calls themselves: the C library's wrappers are not in every
// version, and the header of glibc 2.36 declares them without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
bool send_signal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u) == 0; }

// Waits until the process of `pidfd` has ended, at most kGraceMs.
bool ended_within_grace(int pidfd) {
  pollfd watch{pidfd, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&watch, 1, kGraceMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

} // namespace

Parent Parent::now() {
  Parent parent{::getppid(), processes_in_proc().own_parent()};
  // Both of one parent: none had ended and left tdw to another between.
  if (::getppid() != parent.here) parent.in_proc.reset();
  return parent;
}

CallingSsh CallingSsh::of(const Parent& parent) {
  if (parent.here <= 0) return {Kind::Gone, 0};
  // tdw's parent is the first process of tdw's namespace: the ssh that
  // started tdw there (a jump host's, say, that a proxy command started with
  // `unshare --pid --fork`) or, where tdw's caller had ended before tdw
  // looked, the process that took tdw over: one that runs another program is
  // taken for that, one that tdw cannot look at for ssh, as below. It is
  // never signalled.
  if (parent.here == 1) {
    return parent.in_proc && !runs_ssh(*parent.in_proc) ? CallingSsh{Kind::Gone, 0} : CallingSsh{Kind::Unendable, 0};
  }
  OwnedFd process(open_pidfd(parent.here));
  if (!process) return errno == ESRCH ? CallingSsh{Kind::Gone, 0} : CallingSsh{Kind::Unknown, errno};
  // Still the parent once the pidfd holds it: the id names the process that
  // started tdw, not one that took the id over after the parent ended.
  if (::getppid() != parent.here) return {Kind::Gone, 0};
  // tdw's parent now, in the /proc that tdw reads: the same id as when tdw
  // started names the process that the pidfd holds, for tdw has one parent,
  // and its id is no other live process's.
  const std::optional<pid_t> seen = processes_in_proc().own_parent();
  if (!seen || *seen <= 0 || seen != parent.in_proc) {
    if (::getppid() != parent.here) return {Kind::Gone, 0};
    // That /proc does not show the caller as the one tdw started with: tdw
    // cannot tell what it runs, and ends it rather than let it send an
    // empty answer.
    return {Kind::Ssh, 0, std::move(process)};
  }
  if (!runs_ssh(*seen)) return {Kind::NotSsh, 0};
  std::optional<std::uint64_t> started;
  if (const std::optional<ProcessStat> stat = process_stat(*seen)) started = stat->start;
  // Read of the parent, not of a process that took its id over meanwhile.
  if (processes_in_proc().own_parent() != seen) started.reset();
  return {Kind::Ssh, 0, std::move(process), *seen, started};
}

int CallingSsh::end() {
  if (kind_ != Kind::Ssh) return 0;
  if (!send_signal(process_.get(), SIGTERM)) return errno == ESRCH ? 0 : errno;
  if (ended_within_grace(process_.get())) return 0;
  if (!send_signal(process_.get(), SIGKILL) && errno != ESRCH) return errno;
  return ended_within_grace(process_.get()) ? 0 : ETIMEDOUT;
}

} // namespace tdw::helper
