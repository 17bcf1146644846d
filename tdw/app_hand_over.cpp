#include "app_hand_over.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "instance/hand_over.h"
#include "instance/protocol.h"
#include "instance/socket.h"
#include "own_program.h"

extern char** environ;

namespace tdw::helper {
namespace {

constexpr std::chrono::milliseconds kPollEvery{20};

using Kind = HandOverResult::Kind;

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
  int run(const std::string& program, const std::optional<std::string>& url, pid_t& child) const {
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    if (url) argv.push_back(const_cast<char*>(url->c_str()));
    argv.push_back(nullptr);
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

std::string endText(int status) {
  if (WIFSIGNALED(status)) return "durch Signal " + std::to_string(WTERMSIG(status));
  return "mit Status " + std::to_string(WEXITSTATUS(status));
}

HandOverResult fromHandOver(instance::HandOver handed) {
  return {handed == instance::HandOver::DeviceNotFound ? Kind::DeviceNotFound : Kind::Done, {}};
}

// Waits until the started application listens at `socket`, or has ended.
// None when it listens or ended with status 0, else why it failed.
std::optional<std::string> awaitListening(pid_t child, const std::optional<std::string>& socket) {
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
      return "Tidewell wurde beim Start " + endText(status) + " beendet.";
    }
    if (socket && instance::someoneListens(*socket)) return std::nullopt;
    std::this_thread::sleep_for(kPollEvery);
  }
  // Without a socket the application has the URL as its argument already.
  if (!socket) return std::nullopt;
  return "Tidewell wurde gestartet, hat sich aber nicht innerhalb von " + std::to_string(kStartWait.count()) +
         " Sekunden gemeldet.";
}

} // namespace

HandOverResult handToApplication(const std::string& url) {
  if (url.size() > instance::kMaxLine) return failed("Der Gerätename ist zu lang.");
  const instance::HandOver running = instance::handOver(url, kAnswerWait);
  if (running != instance::HandOver::NotRunning) return fromHandOver(running);

  const auto own = ownProgram();
  if (!own) return failed("Der Programmordner von tdw lässt sich nicht ermitteln.");
  const std::string program = (own->parent_path() / "tidewell").string();
  if (::access(program.c_str(), X_OK) != 0) {
    return failed("Tidewell läuft nicht, und im Programmordner fehlt das Programm (" + program + ").");
  }
  if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    return failed("Tidewell kann nicht starten: keine grafische Sitzung (DISPLAY ist nicht gesetzt).");
  }
  std::optional<std::string> socket = instance::socketPath();
  if (socket && !instance::socketAddress(*socket)) socket.reset();

  pid_t child = -1;
  // With a socket the URL follows once the application listens, so that its
  // answer comes back here.
  const std::optional<std::string> argument = socket ? std::nullopt : std::optional(url);
  if (const int error = Spawn().run(program, argument, child); error != 0) {
    return failed("Tidewell konnte nicht gestartet werden: " + std::string(std::strerror(error)) + ".");
  }
  if (auto problem = awaitListening(child, socket)) return failed(std::move(*problem));
  if (!socket) return {};
  const instance::HandOver handed = instance::handOver(url, kAnswerWait);
  if (handed == instance::HandOver::NotRunning) {
    return failed("Tidewell wurde gestartet, hat den Auftrag aber nicht angenommen.");
  }
  return fromHandOver(handed);
}

} // namespace tdw::helper
