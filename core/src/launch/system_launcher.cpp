// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "launch/system_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <memory>
#include <thread>

#include "os/unique_fd.h"
#include "runtime.h"

extern char** environ;

namespace tdw::launch {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Kept from a program's standard error; the rest is read and dropped.
constexpr std::size_t kStderrKeep = 64 * 1024;
constexpr std::chrono::milliseconds kPollStep{10};
// How often a watched program is looked at where the kernel has no pidfd.
constexpr int kWatchStepMs = 100;

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};


int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Reads what is available without blocking. Returns false at end of stream.
bool read_available(int fd, std::string& into) {
  std::array<char, 4096> chunk;
  for (;;) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n > 0) {
      std::size_t room = kStderrKeep - std::min(kStderrKeep, into.size());
      into.append(chunk.data(), std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// A program that outlives the window keeps writing to its standard error,
// and so may the programs it starts: keep emptying the pipe on the pool until
// every writer has closed it, so that none of them blocks on a full pipe.
void drain_in_background(os::UniqueFd fd) {
  try {
    auto stream = std::make_shared<asio::posix::stream_descriptor>(rt(), fd.get());
    fd.release();
    asio::co_spawn(
        rt(),
        [stream]() -> asio::awaitable<void> {
          std::array<char, 4096> sink;
          for (;;) {
            auto [ec, n] = co_await stream->async_read_some(asio::buffer(sink),
                                                            asio::as_tuple(asio::use_awaitable));
            if (ec) co_return;
          }
        },
        asio::detached);
  } catch (...) {
    // Without the pool the descriptor is simply closed; a writer then gets EPIPE.
  }
}

// Collects the exit status of a program that is still running, on a thread of
// its own so that no pool thread waits for it.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to be had: the child stays a zombie until the process ends.
  }
}

// Waits, on a thread of its own, for a program that outlived its window:
// keeps collecting its standard error (when `err` is open) and, when the
// program ends before `until`, tells `on_end` how. A program still running
// then has been in use for a while: its end says nothing about its start any
// more, `on_end` is dropped and the program only reaped. Its exit is watched
// through a pidfd, else looked at every kWatchStepMs.
void watch_in_background(pid_t pid, os::UniqueFd err, std::string err_text, LateEnd on_end, Clock::time_point until) {
  auto watch = [pid, err = std::move(err), err_text = std::move(err_text), on_end = std::move(on_end),
                until]() mutable {
    const os::UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool err_open = err.get() >= 0;
    int status = 0;
    pid_t done = 0;
    for (;;) {
      done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      int timeout_ms = exited.get() >= 0 ? -1 : kWatchStepMs;
      if (on_end) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
          on_end = nullptr;
        } else if (timeout_ms < 0 || left < timeout_ms) {
          timeout_ms = static_cast<int>(left);
        }
      }
      std::array<pollfd, 2> fds{};
      nfds_t count = 0;
      if (exited.get() >= 0) fds[count++] = pollfd{exited.get(), POLLIN, 0};
      if (err_open) fds[count++] = pollfd{err.get(), POLLIN, 0};
      ::poll(fds.data(), count, timeout_ms);
      if (err_open) err_open = read_available(err.get(), err_text);
      if (!on_end) err_text.clear();
    }
    if (err_open && read_available(err.get(), err_text)) drain_in_background(std::move(err));
    // ECHILD: someone else reaped it (SIGCHLD ignored); its status is lost.
    if (on_end) on_end(StartResult::exited(done == pid ? exit_code_of(status) : 0, std::move(err_text)));
  };
  try {
    std::thread(std::move(watch)).detach();
  } catch (...) {
    // No thread to be had: the end goes unreported, the child stays a zombie.
  }
}

// Starts the program in a session of its own with default signal handling
// and the given descriptor set-up. Returns 0 or the error number.
int spawn_in_own_session(const Program& program, FileActions& actions, pid_t& pid) {
  std::vector<char*> argv;
  argv.reserve(program.args.size() + 2);
  argv.push_back(const_cast<char*>(program.path.c_str()));
  for (const auto& arg : program.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Sockets and files of the core (the broker's listener among them) stay here.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  SpawnAttr attr;
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(attr.get(), &empty);
  posix_spawnattr_setsigdefault(attr.get(), &all);
  posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  return ::posix_spawnp(&pid, program.path.c_str(), actions.get(), attr.get(), argv.data(), environ);
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Waits one step for the program's output (or simply one step without it).
// Returns false once the output has reached its end.
bool wait_step(Clock::time_point deadline, int fd, bool open, std::string& text) {
  auto step = std::min<Clock::duration>(kPollStep, deadline - Clock::now());
  if (!open) {
    std::this_thread::sleep_for(step);
    return false;
  }
  auto step_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step).count());
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, step_ms) > 0) return read_available(fd, text);
  return true;
}

} // namespace

StartResult SystemLauncher::start_program(const Program& program, LateEnd on_late_end) {
  os::UniqueFd err_read;
  os::UniqueFd err_write;
  if (program.capture_stderr) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return StartResult::not_started({errno, std::system_category()});
    err_read = os::UniqueFd(fds[0]);
    err_write = os::UniqueFd(fds[1]);
  }

  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (program.capture_stderr) posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
  pid_t pid = 0;
  int rc = spawn_in_own_session(program, actions, pid);
  err_write.reset();
  if (rc != 0) return StartResult::not_started({rc, std::system_category()});
  if (program.capture_stderr) set_nonblocking(err_read.get());

  std::string err_text;
  bool err_open = program.capture_stderr;
  const auto started = Clock::now();
  const auto deadline = started + window_;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) {
      if (err_open) err_open = read_available(err_read.get(), err_text);
      if (err_open) drain_in_background(std::move(err_read));
      // ECHILD: someone else reaped it (SIGCHLD ignored); its status is lost.
      return StartResult::exited(done == pid ? exit_code_of(status) : 0, std::move(err_text));
    }
    if (Clock::now() >= deadline) break;
    err_open = wait_step(deadline, err_read.get(), err_open, err_text);
  }

  if (err_open) err_open = read_available(err_read.get(), err_text);
  StartResult result = StartResult::running();
  if (on_late_end) {
    watch_in_background(pid, err_open ? std::move(err_read) : os::UniqueFd(), err_text, std::move(on_late_end),
                        started + late_watch_);
  } else {
    if (err_open) drain_in_background(std::move(err_read));
    reap_in_background(pid);
  }
  result.stderr_text = std::move(err_text);
  return result;
}

std::optional<std::string> SystemLauncher::output_of(const Program& program) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  os::UniqueFd out_read(fds[0]);
  os::UniqueFd out_write(fds[1]);

  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = spawn_in_own_session(program, actions, pid);
  out_write.reset();
  if (rc != 0) return std::nullopt;
  set_nonblocking(out_read.get());

  std::string out_text;
  bool out_open = true;
  const auto deadline = Clock::now() + query_window_;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) {
      if (out_open) read_available(out_read.get(), out_text);
      if (done == pid && exit_code_of(status) != 0) return std::nullopt;
      return out_text;
    }
    if (Clock::now() >= deadline) break;
    out_open = wait_step(deadline, out_read.get(), out_open, out_text);
  }
  // Too slow to be of use: the program and whatever it started go.
  ::kill(-pid, SIGKILL);
  reap_in_background(pid);
  return std::nullopt;
}

} // namespace tdw::launch
