#include "app_hand_over.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "instance/instance_socket.h"
#include "own_program.h"

extern char** environ;

namespace tdw::helper {
namespace {

constexpr std::chrono::milliseconds kPollEvery{20};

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

  // The child's id, or the error number.
  int run(const std::string& program, const std::string& url, pid_t& child) const {
    const char* argv[] = {program.c_str(), url.c_str(), nullptr};
    return ::posix_spawn(&child, program.c_str(), &actions_, &attributes_, const_cast<char* const*>(argv), environ);
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

std::string endText(int status) {
  if (WIFSIGNALED(status)) return "durch Signal " + std::to_string(WTERMSIG(status));
  return "mit Status " + std::to_string(WEXITSTATUS(status));
}

// Waits until the started application has the URL (see app_hand_over.h).
std::optional<std::string> awaitStart(pid_t child) {
  const auto socket = instance::socketPath();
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
  return std::nullopt;
}

} // namespace

std::optional<std::string> handToApplication(const std::string& url) {
  if (url.size() > instance::kMaxLine) return "Der Gerätename ist zu lang.";
  if (instance::forward(url)) return std::nullopt;

  const auto own = ownProgram();
  if (!own) return "Der Programmordner von tdw lässt sich nicht ermitteln.";
  const std::string program = (own->parent_path() / "tidewell").string();
  if (::access(program.c_str(), X_OK) != 0) {
    return "Tidewell läuft nicht, und im Programmordner fehlt das Programm (" + program + ").";
  }
  pid_t child = -1;
  if (const int error = Spawn().run(program, url, child); error != 0) {
    return "Tidewell konnte nicht gestartet werden: " + std::string(std::strerror(error)) + ".";
  }
  return awaitStart(child);
}

} // namespace tdw::helper
