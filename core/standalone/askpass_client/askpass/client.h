#pragma once

// The askpass helper's side of the broker: presents a one-time token on the
// broker's socket and reads the answer. Plain system calls only, so that the
// small helper program can link it without the rest of the core.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "askpass/secret_bytes.h"

namespace tdw::askpass {

class BrokerReply {
 public:
  enum class Kind {
    Password,    // the broker handed out the token's password
    Refused,     // "ERR": the token is unknown, used up or expired
    Unreachable, // no broker, no answer in time, or an answer that is neither
  };

  static BrokerReply granted(SecretBytes answer) { return BrokerReply(Kind::Password, {}, std::move(answer)); }
  static BrokerReply refused() { return BrokerReply(Kind::Refused, {}, SecretBytes(0)); }
  static BrokerReply unreachable(std::string problem) {
    return BrokerReply(Kind::Unreachable, std::move(problem), SecretBytes(0));
  }

  Kind kind() const { return kind_; }
  // For Password: the password as the broker sent it, valid while the reply
  // lives (its bytes are wiped with it).
  std::string_view password() const;
  // For Unreachable: what went wrong, in German.
  const std::string& problem() const { return problem_; }

 private:
  BrokerReply(Kind kind, std::string problem, SecretBytes answer)
      : kind_(kind), problem_(std::move(problem)), answer_(std::move(answer)) {}

  Kind kind_;
  std::string problem_;
  SecretBytes answer_; // the whole answer line, "OK …\n"
};

// The longest answer taken: ssh reads no more than about a kilobyte of a
// helper's output, so a longer answer cannot be a password ssh could use.
inline constexpr std::size_t kMaxAnswer = 16 * 1024;

// Sends "GET {token}" to the broker at `socket` and waits at most `limit`
// for its whole answer. Only a broker that runs as the same user as this
// process is asked. Never throws for anything the broker or the system does.
BrokerReply ask_broker(const std::filesystem::path& socket, std::string_view token,
                       std::chrono::milliseconds limit);

} // namespace tdw::askpass
