// tdw, Tidewell's command-line program, in two roles.
//
// SSH's password helper: the launch script of an SSH connection names it as
// SSH_ASKPASS; when ssh asks for the password, tdw presents the script's
// one-time token to Tidewell's password broker and writes the password it
// gets, followed by a line feed, to standard output, which ssh reads. See
// invocation.h for how tdw knows that ssh called it. This role is checked
// first, and it starts no core.
//
// Every other call is a command of the user (tdw ssh NAME, tdw list, …):
// command_line.h lists them, commands.h gives their exit statuses.
//
// Exit status of the password helper (2 is the commands' misuse, never the
// helper's):
//   0  the password was written to standard output
//   1  the broker refused the token (unknown, already used or expired)
//   3  the broker could not be reached or gave no usable answer in time
//   4  TDW_ASKPASS_SOCKET or TDW_ASKPASS_TOKEN missing or unusable
//   5  ssh asked something other than the password; no answer, token unused
//   6  the password could not be written to standard output
// Every failure writes one German line to standard error. The password goes
// nowhere but to standard output, straight from a buffer that is wiped
// before tdw ends; no stdio buffer ever holds it.

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "askpass/client.h"
#include "commands.h"
#include "invocation.h"
#include "system_errors/error_text.h"

namespace {

using tdw::askpass::BrokerReply;

enum ExitStatus : int {
  kPasswordWritten = 0,
  kRefused = 1,
  kBrokerUnreachable = 3,
  kBrokenEnvironment = 4,
  kNotAPasswordQuestion = 5,
  kOutputFailed = 6,
};

// The broker answers at once; the limit only keeps ssh from waiting for
// ever on a broker that hangs.
constexpr std::chrono::seconds kBrokerLimit{10};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int fail(ExitStatus status, const std::string& line) {
  write_all(STDERR_FILENO, "tdw: " + line + "\n");
  return status;
}

int answer_ssh(const tdw::helper::AskpassCall& call) {
  // No core file and no debugger of the same user can read the password.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

  if (auto variable = tdw::helper::broken_variable(call)) {
    return fail(kBrokenEnvironment,
                "Umgebungsvariable " + std::string(*variable) + " fehlt oder ist ungültig.");
  }
  if (!tdw::helper::asks_for_password(call)) {
    return fail(kNotAPasswordQuestion, "ssh fragt nicht nach dem Passwort; diese Frage beantwortet tdw nicht.");
  }

  const BrokerReply reply = tdw::askpass::ask_broker(std::string(call.socket), call.token, kBrokerLimit);
  switch (reply.kind()) {
  case BrokerReply::Kind::Refused:
    return fail(kRefused, "Tidewell gibt für dieses Einmal-Token kein Passwort heraus "
                          "(unbekannt, schon verwendet oder abgelaufen).");
  case BrokerReply::Kind::Unreachable:
    return fail(kBrokerUnreachable, "Passwortvermittlung von Tidewell nicht erreichbar: " + reply.problem() + ".");
  case BrokerReply::Kind::Password: break;
  }
  if (!write_all(STDOUT_FILENO, reply.password()) || !write_all(STDOUT_FILENO, "\n")) {
    const int error = errno;
    return fail(kOutputFailed,
                "Passwort konnte nicht an ssh übergeben werden: " + tdw::system_errors::describe(error) + ".");
  }
  return kPasswordWritten;
}

} // namespace

int main(int argc, char** argv) {
  if (auto call = tdw::helper::askpass_call(argc, argv)) return answer_ssh(*call);
  return tdw::helper::runCommand(argc, argv);
}
