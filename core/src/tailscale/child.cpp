#include "tailscale/child.h"

#include "os/unique_fd.h"
#include "runtime.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

extern char** environ;

namespace tdw::tailscale {
namespace {

namespace net = boost::asio;
using Descriptor = net::posix::stream_descriptor;
using Executor = net::any_io_executor;

constexpr auto kAwait = net::as_tuple(net::use_awaitable);

[[noreturn]] void throw_errno(int value) { throw std::system_error(value, std::system_category()); }

[[noreturn]] void throw_error(const boost::system::error_code& ec) { throw std::system_error(std::error_code(ec)); }

struct PipeFds {
  os::UniqueFd read_end;
  os::UniqueFd write_end;
};

PipeFds make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno);
  return {os::UniqueFd(fds[0]), os::UniqueFd(fds[1])};
}

// Waits for `pid` to end and reaps it; through its pidfd when there is one,
// else by polling, which only kernels without pidfd_open need.
net::awaitable<int> reap(pid_t pid, Descriptor* pidfd) {
  auto executor = co_await net::this_coro::executor;
  auto poll_delay = std::chrono::milliseconds(2);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) co_return status;
    if (r < 0 && errno != EINTR) throw_errno(errno);
    if (r == 0) {
      if (pidfd) {
        auto [ec] = co_await pidfd->async_wait(Descriptor::wait_read, kAwait);
        if (ec) throw_error(ec);
      } else {
        net::steady_timer timer(executor, poll_delay);
        auto [ec] = co_await timer.async_wait(kAwait);
        if (ec) throw_error(ec);
        poll_delay = std::min(poll_delay * 2, std::chrono::milliseconds(50));
      }
    }
  }
}

net::awaitable<void> reap_in_background(pid_t pid, std::optional<Descriptor> pidfd) {
  try {
    co_await reap(pid, pidfd ? &*pidfd : nullptr);
  } catch (const std::exception&) {
    // Nothing left to do: the child was already reaped elsewhere.
  }
}

// A started child. Unless its exit has been awaited, dropping it kills the
// child and leaves the reaping to a background task.
class Process {
public:
  Process(Executor executor, pid_t pid) : executor_(std::move(executor)), pid_(pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) pidfd_.emplace(executor_, fd);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  ~Process() {
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    try {
      net::co_spawn(executor_, reap_in_background(pid_, std::move(pidfd_)), net::detached);
    } catch (...) {
      // Out of memory: the killed child stays a zombie until the process ends.
    }
  }

  net::awaitable<int> wait() {
    try {
      const int status = co_await reap(pid_, pidfd_ ? &*pidfd_ : nullptr);
      reaped_ = true;
      co_return status;
    } catch (const std::system_error& e) {
      if (e.code() == std::errc::no_child_process) reaped_ = true;
      throw;
    }
  }

private:
  Executor executor_;
  pid_t pid_;
  std::optional<Descriptor> pidfd_;
  bool reaped_ = false;
};

struct Started {
  std::unique_ptr<Process> process;
  Descriptor out;
  Descriptor err;
};

// The pipe of a program's output holds up to a megabyte where the system
// allows it (the default is 64 KiB): the local client's status of a large
// tailnet is megabytes long, and each time the pipe fills up the program
// waits until it has been read.
constexpr int kOutputPipeSize = 1 << 20;

Started start(const Executor& executor, const std::string& program, const std::vector<std::string>& args) {
  PipeFds out = make_pipe();
  PipeFds err = make_pipe();
  (void)::fcntl(out.read_end.get(), F_SETPIPE_SZ, kOutputPipeSize); // a hint: the default size works too

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions)) throw_errno(rc);
  if (int rc = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&actions);
    throw_errno(rc);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write_end.get(), STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // The child starts with no blocked signals and the usual handling of those
  // that this process may have set aside (a network program ignores SIGPIPE).
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw_errno(rc);

  out.write_end.reset();
  err.write_end.reset();
  auto process = std::make_unique<Process>(executor, pid);
  return {std::move(process), Descriptor(executor, out.read_end.release()), Descriptor(executor, err.read_end.release())};
}

// Read straight into the text, which grows by doubling (to one byte past
// the limit at most, which tells that the limit was passed).
net::awaitable<std::string> read_all(Descriptor& stream, std::size_t limit) {
  constexpr std::size_t kRoom = 64 * 1024;
  const std::size_t most = limit < std::numeric_limits<std::size_t>::max() ? limit + 1 : limit;
  std::string data;
  std::size_t used = 0;
  for (;;) {
    if (data.size() - used < kRoom) data.resize(std::min(std::max(used + kRoom, data.size() * 2), most));
    auto [ec, n] = co_await stream.async_read_some(net::buffer(data.data() + used, data.size() - used), kAwait);
    used += n;
    if (used > limit) throw ChildOutputTooLarge();
    if (ec == net::error::eof) {
      data.resize(used);
      co_return data;
    }
    if (ec) throw_error(ec);
  }
}

// Reads both streams and awaits the exit together; the first failure stops
// the other two.
net::awaitable<ChildOutput> collect(Started& child, std::size_t limit) {
  auto executor = co_await net::this_coro::executor;
  auto [order, out_ex, out, err_ex, err, wait_ex, status] =
      co_await net::experimental::make_parallel_group(net::co_spawn(executor, read_all(child.out, limit), net::deferred),
                                                      net::co_spawn(executor, read_all(child.err, limit), net::deferred),
                                                      net::co_spawn(executor, child.process->wait(), net::deferred))
          .async_wait(net::experimental::wait_for_one_error(), net::use_awaitable);
  const std::exception_ptr failures[] = {out_ex, err_ex, wait_ex};
  if (const auto& first = failures[order[0]]) std::rethrow_exception(first);
  for (const auto& f : failures)
    if (f) std::rethrow_exception(f);

  ChildOutput result;
  result.wait_status = status;
  result.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.out = std::move(out);
  result.err = std::move(err);
  co_return result;
}

net::awaitable<ChildOutput> run_on_strand(std::string program, std::vector<std::string> args,
                                          std::chrono::milliseconds timeout, std::size_t output_limit) {
  auto executor = co_await net::this_coro::executor;
  Started child = start(executor, program, args);
  net::steady_timer timer(executor, timeout);
  auto [order, collect_ex, output, timer_ec] =
      co_await net::experimental::make_parallel_group(net::co_spawn(executor, collect(child, output_limit), net::deferred),
                                                      timer.async_wait(net::deferred))
          .async_wait(net::experimental::wait_for_one(), net::use_awaitable);
  if (order[0] == 1) throw ChildTimedOut();
  if (collect_ex) std::rethrow_exception(collect_ex);
  co_return std::move(output);
}

} // namespace

net::awaitable<ChildOutput> run_child(std::string program, std::vector<std::string> args,
                                      std::chrono::milliseconds timeout, std::size_t output_limit) {
  co_return co_await net::co_spawn(net::make_strand(tdw::rt()),
                                   run_on_strand(std::move(program), std::move(args), timeout, output_limit),
                                   net::use_awaitable);
}

} // namespace tdw::tailscale
