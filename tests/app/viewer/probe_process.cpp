#include "viewer/probe_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace tdw::app::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> cStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The name and the processor time in seconds of a stat file of /proc: the
// user time alone, or with the system time. The first touch of the memory of
// an 8K picture costs the kernel anything from a few milliseconds to seconds
// of reclaiming its page cache, depending on what else the machine did
// before (seen: 2.5 s of system time for one picture after a build): what the
// viewer does itself is its user time, but it is not done before the kernel
// is.
std::pair<std::string, double> cpuSecondsIn(const std::filesystem::path& stat_file, bool with_system) {
  std::ifstream stat(stat_file);
  std::string text;
  std::getline(stat, text);
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return {};
  // utime and stime are the 14th and 15th fields of the line, counted with
  // the name in parentheses as the 2nd.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || (i == 15 && with_system)) ticks += std::stol(field);
  }
  return {text.substr(open + 1, close - open - 1),
          static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
}

} // namespace

ProbeProcess::ProbeProcess(const std::string& program, std::uint16_t port,
                           const std::vector<std::string>& environment) {
  int out[2];
  int in[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args = {program, std::to_string(port)};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.emplace_back("QT_QPA_PLATFORM=offscreen");
  env.insert(env.end(), environment.begin(), environment.end());
  for (std::string& entry : env) {
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) entry += ":quarantine_size_mb=16";
  }
  const auto argv = cStrings(args);
  const auto envp = cStrings(env);
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  fd_ = out[0];
  in_ = in[1];
}

ProbeProcess::~ProbeProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) ::close(fd_);
  if (in_ >= 0) ::close(in_);
}

void ProbeProcess::startMeasuring() const { (void)!::write(in_, "flood\n", 6); }

std::optional<std::string> ProbeProcess::line(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (true) {
    if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[256];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<long> ProbeProcess::value(const std::string& name, std::chrono::milliseconds limit) {
  const auto text = line(limit);
  if (!text || text->rfind(name + " ", 0) != 0) return std::nullopt;
  return std::stol(text->substr(name.size() + 1));
}

std::map<std::string, double> ProbeProcess::cpuSeconds(bool with_system) const {
  std::map<std::string, double> seconds;
  const std::string process = "/proc/" + std::to_string(pid_);
  if (!std::filesystem::exists(process + "/task")) return seconds;
  seconds[""] = cpuSecondsIn(process + "/stat", with_system).second;
  for (const auto& thread : std::filesystem::directory_iterator(process + "/task")) {
    const auto [name, used] = cpuSecondsIn(thread.path() / "stat", with_system);
    if (!name.empty()) seconds[name] += used;
  }
  return seconds;
}

void ProbeProcess::terminate() const { ::kill(pid_, SIGTERM); }

std::optional<int> ProbeProcess::waitForExit(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (Clock::now() < end) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

} // namespace tdw::app::testing
