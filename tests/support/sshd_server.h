#pragma once

// A real OpenSSH server on 127.0.0.1 at a free port, with its own host key
// and configuration in a scratch folder, that lets exactly one new local user
// in, by password only. Making the user and running sshd need root; the
// server says why when it cannot run.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tdw::test {

class SshdServer {
 public:
  // Creates the user (with a password of blanks, an umlaut, quotes and "$")
  // and starts sshd; `extra_config` lines are added to its configuration.
  explicit SshdServer(const std::filesystem::path& dir, const std::string& extra_config = {});
  ~SshdServer();
  SshdServer(const SshdServer&) = delete;
  SshdServer& operator=(const SshdServer&) = delete;

  // Why this machine cannot run the server (not root, a program missing),
  // or empty when it can.
  static std::string missing_requirement();

  // False when the server could not be started (reason() tells why).
  bool ok() const { return ok_; }
  const std::string& reason() const { return reason_; }

  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  std::uint16_t port() const { return port_; }
  // What sshd wrote so far.
  std::string log() const;

 private:
  std::string start(const std::string& extra_config);

  std::filesystem::path dir_;
  std::string user_;
  std::string password_;
  bool user_created_ = false;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  bool ok_ = false;
  std::string reason_;
};

} // namespace tdw::test
