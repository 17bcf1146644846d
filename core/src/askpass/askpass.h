#pragma once

// The password broker. SSH must not find a stored password in a script file:
// the launcher hands the password to the broker for a one-time token, the
// launch script exports the token and the broker's socket, and the askpass
// helper that SSH runs presents the token on the socket and gets the password
// back once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "askpass/token_table.h"

namespace tdw::askpass {

// The engine's one broker. Its token table is shared with the accept loop
// and every connection task, which may outlive the broker by an answer.
class Askpass {
 public:
  using Clock = TokenTable::Clock;

  explicit Askpass(Clock clock = {});
  // Stops serving (stop()).
  ~Askpass();
  Askpass(const Askpass&) = delete;
  Askpass& operator=(const Askpass&) = delete;

  // Opens the socket "askpass-{pid}.sock" (in the folder "run" of the
  // configuration directory, or where its path does not fit there in the
  // configuration's own folder of the runtime folder: socket_place) and
  // serves it on the core's worker pool until stop(). Never throws: a failure
  // leaves the broker without socket path and is returned as a German reason,
  // which the broker keeps (no_socket_reason) for the launches that then
  // cannot hand a stored password to SSH.
  std::optional<std::string> start(const std::filesystem::path& config_dir);

  // Stops serving: the socket is closed and its file removed (unless another
  // broker has bound a socket at that path since), and the broker has no
  // socket path any more. Connections accepted before are still answered.
  // Nothing happens before a start or after a stop. Any thread.
  void stop();

  // The bound socket's path; none until a start has succeeded.
  std::optional<std::filesystem::path> socket_path() const;

  // The bound socket's path as a launch hands it on: when its file has been
  // removed since the start (a reset of the settings deletes the
  // configuration folder, and with it the folder "run"), the broker is
  // started again for the same configuration first, and keeps its tokens.
  // None when it does not serve, or cannot be started again (then
  // no_socket_reason() says why). Blocks for the new start.
  std::optional<std::filesystem::path> serving_path();

  // Why the broker has no socket, in German: the last start's failure, or
  // "Passwortvermittlung läuft nicht" before a start and after a stop.
  std::string no_socket_reason() const;

  // Stores the password for one request and returns its token.
  std::string register_password(std::string password);

  // The password of a token that is known and not expired; the token is used
  // up either way.
  std::optional<std::string> take(std::string_view token);

  std::size_t pending_for_test() const;

 private:
  struct Shared;
  struct Listening;

  // start() without keeping the failure.
  std::optional<std::string> listen(const std::filesystem::path& config_dir);

  std::shared_ptr<Shared> shared_;
};

// The broker's answer to one request line: "OK {password}\n" for "GET
// {token}" with a good token, else "ERR\n".
std::string answer_request(std::string_view line, Askpass& broker);

} // namespace tdw::askpass
