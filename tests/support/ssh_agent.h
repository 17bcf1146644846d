#pragma once

// A real OpenSSH agent of the test's own, listening on a socket in a scratch
// folder, that starts without keys.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tdw::test {

class SshAgent {
 public:
  // Starts ssh-agent on "agent.sock" in `dir` and waits until it listens.
  explicit SshAgent(const std::filesystem::path& dir);
  ~SshAgent();
  SshAgent(const SshAgent&) = delete;
  SshAgent& operator=(const SshAgent&) = delete;

  // Empty when the agent runs, else why it does not.
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& socket() const { return socket_; }

  // Makes a key pair with ssh-keygen in the agent's folder and adds it with
  // ssh-add; empty on success, else what went wrong.
  std::string add_key();

 private:
  std::filesystem::path dir_;
  std::filesystem::path socket_;
  pid_t pid_ = -1;
  std::string problem_;
};

} // namespace tdw::test
