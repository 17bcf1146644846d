#include "launch/system_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

#include "runtime.h"

extern char** environ;

namespace tdw::launch {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Kept from a program's standard error; the rest is read and dropped.
constexpr std::size_t kStderrKeep = 64 * 1024;
constexpr std::chrono::milliseconds kPollStep{10};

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

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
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

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// A program that outlives the window keeps writing to its standard error,
// and so may the programs it starts: keep emptying the pipe on the pool until
// every writer has closed it, so that none of them blocks on a full pipe.
void drain_in_background(Fd fd) {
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

#pragma GCC diagnostic pop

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

} // namespace

StartResult SystemLauncher::start(const Program& program) {
  std::vector<char*> argv;
  argv.reserve(program.args.size() + 2);
  argv.push_back(const_cast<char*>(program.path.c_str()));
  for (const auto& arg : program.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Fd err_read;
  Fd err_write;
  if (program.capture_stderr) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return StartResult::not_started({errno, std::system_category()});
    err_read = Fd(fds[0]);
    err_write = Fd(fds[1]);
  }

  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (program.capture_stderr) posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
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

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.path.c_str(), actions.get(), attr.get(), argv.data(), environ);
  err_write.reset();
  if (rc != 0) return StartResult::not_started({rc, std::system_category()});

  if (program.capture_stderr) ::fcntl(err_read.get(), F_SETFL, ::fcntl(err_read.get(), F_GETFL) | O_NONBLOCK);

  std::string err_text;
  bool err_open = program.capture_stderr;
  const auto deadline = Clock::now() + window_;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) {
      if (err_open) err_open = read_available(err_read.get(), err_text);
      if (err_open) drain_in_background(std::move(err_read));
      // ECHILD: someone else reaped it (SIGCHLD ignored); its status is lost.
      return StartResult::exited(done == pid ? exit_code_of(status) : 0, std::move(err_text));
    }
    auto now = Clock::now();
    if (now >= deadline) break;
    auto step = std::min<Clock::duration>(kPollStep, deadline - now);
    auto step_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step).count());
    if (err_open) {
      pollfd pfd{err_read.get(), POLLIN, 0};
      if (::poll(&pfd, 1, step_ms) > 0) err_open = read_available(err_read.get(), err_text);
    } else {
      std::this_thread::sleep_for(step);
    }
  }

  if (err_open) {
    read_available(err_read.get(), err_text);
    drain_in_background(std::move(err_read));
  }
  reap_in_background(pid);
  StartResult result = StartResult::running();
  result.stderr_text = std::move(err_text);
  return result;
}

} // namespace tdw::launch
