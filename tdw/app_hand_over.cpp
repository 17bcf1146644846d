#include "app_hand_over.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "instance/hand_over.h"
#include "instance/lock.h"
#include "instance/protocol.h"
#include "instance/socket.h"
#include "instance/start_status.h"
#include "own_program.h"
#include "system_errors/error_text.h"

extern char** environ;

namespace tdw::helper {
namespace {

using Kind = HandOverResult::Kind;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollEvery{20};
constexpr const char* kNoAction = "--no-action";

HandOverResult failed(std::string problem) { return {Kind::Failed, std::move(problem)}; }

// The start of the application: spawn attributes and file actions, freed
// with the object.
class Spawn {
 public:
  Spawn() {
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_init(&actions_);
    // A session of its own: the application outlives the terminal tdw ran in.
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID);
    // Nothing of tdw's terminal or pipes: a caller reading tdw's output to
    // its end must not wait for the application.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
  }
  ~Spawn() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  // The error number, 0 once the child runs.
  int run(const std::string& program, const std::string& argument, pid_t& child) const {
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    return ::posix_spawn(&child, program.c_str(), &actions_, &attributes_, argv.data(), environ);
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Why a started application ended before it took the URL.
std::string whyItEnded(int status) {
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
    case instance::kExitNoGraphicalSession: return instance::noGraphicalSessionText();
    case instance::kExitNoAnswer:
      return instance::noAnswerText(instance::HandOverResult::Kind::NotTaken, instance::kUsualWaits);
    default: return "Tidewell wurde beim Start mit Status " + std::to_string(WEXITSTATUS(status)) + " beendet.";
    }
  }
  return "Tidewell wurde beim Start durch Signal " + std::to_string(WTERMSIG(status)) + " beendet.";
}

// The program beside tdw, or why it cannot be started.
struct Program {
  std::string path;
  std::string problem;
};

Program applicationProgram() {
  const auto own = ownProgram();
  if (!own) return {{}, "Der Programmordner von tdw lässt sich nicht ermitteln."};
  const std::string program = (own->parent_path() / "tidewell").string();
  if (::access(program.c_str(), X_OK) != 0) {
    return {{}, "Tidewell läuft nicht, und im Programmordner fehlt das Programm (" + program + ")."};
  }
  if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return {{}, instance::noGraphicalSessionText()};
  return {program, {}};
}

// The application tdw starts while nobody listens, at most once.
class Starter {
 public:
  explicit Starter(std::string lock_path) : lock_path_(std::move(lock_path)) {}

  // Asked on every turn in which nobody listens.
  instance::WhileNobody whileNobody() {
    if (child_ < 0) {
      // Another start holds the lock and listens soon: no second application.
      if (instance::InstanceLock::heldElsewhere(lock_path_)) return instance::WhileNobody::TryAgain;
      return start() ? instance::WhileNobody::TryAgain : instance::WhileNobody::Stop;
    }
    if (ended_) {
      // It found an instance and left the URL to it: that one still starts,
      // or it has gone again.
      if (instance::InstanceLock::heldElsewhere(lock_path_)) return instance::WhileNobody::TryAgain;
      problem_ = "Tidewell wurde gestartet, hat den Auftrag aber nicht angenommen.";
      return instance::WhileNobody::Stop;
    }
    int status = 0;
    if (::waitpid(child_, &status, WNOHANG) != child_) return instance::WhileNobody::TryAgain;
    ended_ = true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return instance::WhileNobody::TryAgain;
    problem_ = whyItEnded(status);
    return instance::WhileNobody::Stop;
  }

  bool stillRunning() const { return child_ >= 0 && !ended_; }
  const std::string& problem() const { return problem_; }

 private:
  bool start() {
    const Program program = applicationProgram();
    if (!program.problem.empty()) {
      problem_ = program.problem;
      return false;
    }
    if (const int error = Spawn().run(program.path, kNoAction, child_); error != 0) {
      child_ = -1;
      problem_ = "Tidewell konnte nicht gestartet werden: " + system_errors::describe(error) + ".";
      return false;
    }
    return true;
  }

  const std::string lock_path_;
  pid_t child_ = -1;
  bool ended_ = false;
  std::string problem_;
};

HandOverResult fromAnswer(const instance::Answer& answer) {
  switch (answer.kind) {
  case instance::Answer::Kind::Done: break;
  case instance::Answer::Kind::DeviceNotFound: return {Kind::DeviceNotFound, {}};
  case instance::Answer::Kind::NoDeviceList: return {Kind::NoDeviceList, answer.reason};
  }
  return {};
}

// Where the socket can have no path: the application gets the URL as its
// argument, and has it unless it ends with a failure within the reach wait.
HandOverResult startWithUrl(const std::string& url) {
  const Program program = applicationProgram();
  if (!program.problem.empty()) return failed(program.problem);
  pid_t child = -1;
  if (const int error = Spawn().run(program.path, url, child); error != 0) {
    return failed("Tidewell konnte nicht gestartet werden: " + system_errors::describe(error) + ".");
  }
  const auto deadline = Clock::now() + instance::kUsualWaits.reach;
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      return failed(whyItEnded(status));
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  return {};
}

} // namespace

HandOverResult handToApplication(const std::string& url) {
  if (url.size() > instance::kMaxLine) return failed("Der Gerätename ist zu lang.");
  const auto socket = instance::socketPath();
  if (!socket || !instance::socketAddress(*socket)) return startWithUrl(url);

  Starter starter(instance::lockPath(*socket));
  const instance::HandOverResult handed =
      instance::handOver(url, instance::kUsualWaits, [&starter] { return starter.whileNobody(); });
  switch (handed.kind) {
  case instance::HandOverResult::Kind::Answered: return fromAnswer(handed.answer);
  case instance::HandOverResult::Kind::NotRunning:
    return failed(starter.problem().empty() ? "Tidewell läuft nicht." : starter.problem());
  case instance::HandOverResult::Kind::NotTaken:
    if (starter.stillRunning()) {
      return failed("Tidewell wurde gestartet, hat sich aber nicht innerhalb von " +
                    std::to_string(std::chrono::ceil<std::chrono::seconds>(instance::kUsualWaits.reach).count()) +
                    " Sekunden gemeldet.");
    }
    break;
  case instance::HandOverResult::Kind::Unanswered: break;
  }
  return failed(instance::noAnswerText(handed.kind, instance::kUsualWaits));
}

} // namespace tdw::helper
