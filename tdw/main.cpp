// tdw, Tidewell's command-line program, in two roles.
//
// SSH's password helper: the launch script of an SSH connection names it as
// SSH_ASKPASS; when ssh asks for the password, tdw presents the script's
// one-time token to Tidewell's password broker and writes the password it
// gets, followed by a line feed, to standard output, which ssh reads. See
// invocation.h for how tdw knows that ssh called it. This role is checked
// first, and it starts no core.
//
// The token is good once. When the server refuses the stored password, ssh
// asks again, and tdw asks the user in the terminal, as ssh itself would
// (terminal_question.h); so it does when the broker cannot be reached. What
// the user types goes to ssh the same way. ssh takes a helper that fails as
// an empty answer and sends the empty password, a failed login the user
// never gave; so where tdw has no password (no terminal, end of input, a
// signal) it first ends the ssh that called it (calling_ssh.h), and the
// launch script keeps the window open with tdw's line.
//
// ssh's question whether to trust a host key it does not know is the
// user's: tdw asks it in the terminal in ssh's own words, with echo on, and
// hands the answer back. The token stays for the password question that
// follows a "yes". An answer ssh does not get counts as "no" for ssh, which
// then ends without a login attempt.
//
// Every other call is a command of the user (tdw ssh NAME, tdw list, …):
// command_line.h lists them, commands.h gives their exit statuses.
//
// Exit status of the password helper (2 is the commands' misuse, never the
// helper's):
//   0  a password was written to standard output: the broker's, or the one
//      the user typed in the terminal
//   1  the broker refused the token (unknown, already used or expired) and
//      the terminal could not be asked
//   3  the broker could not be reached or gave no usable answer in time, and
//      the terminal could not be asked
//   4  TDW_ASKPASS_SOCKET or TDW_ASKPASS_TOKEN missing or unusable
//   5  ssh asked something other than the password and tdw did not ask the
//      user (a passphrase, a PIN, a confirmation; a host key without a
//      terminal); no answer, token unused
//   6  the password (or the user's answer) could not be written to standard
//      output
//   7  the user gave no password, or no answer to the host-key question, in
//      the terminal: the input ended, or a signal that tdw ignores
//      interrupted the question
// A signal that ends a program, coming while tdw asks in the terminal, ends
// tdw as it would have anyway, once the terminal's settings are back.
// Every failure writes one German line to standard error. A password goes
// nowhere but to standard output, straight from a buffer that is wiped
// before tdw ends; no stdio buffer ever holds it.

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "askpass/client.h"
#include "calling_ssh.h"
#include "commands.h"
#include "invocation.h"
#include "system_errors/error_text.h"
#include "terminal_question.h"
#include "utf8.h"
#include "write_all.h"

namespace {

using tdw::askpass::BrokerReply;
using tdw::helper::write_all;

enum ExitStatus : int {
  kPasswordWritten = 0,
  kRefused = 1,
  kBrokerUnreachable = 3,
  kBrokenEnvironment = 4,
  kNotAPasswordQuestion = 5,
  kOutputFailed = 6,
  kNoPasswordTyped = 7,
};

// The broker answers at once; the limit only keeps ssh from waiting for
// ever on a broker that hangs.
constexpr std::chrono::seconds kBrokerLimit{10};

int fail(ExitStatus status, const std::string& line) {
  write_all(STDERR_FILENO, "tdw: " + line + "\n");
  return status;
}

// `what` names the answer in the line of a failure: "Passwort", "Antwort".
int give_answer(std::string_view answer, const char* what) {
  if (!write_all(STDOUT_FILENO, answer) || !write_all(STDOUT_FILENO, "\n")) {
    const int error = errno;
    return fail(kOutputFailed, std::string(what) + " konnte nicht an ssh übergeben werden: " +
                                   tdw::system_errors::describe(error) + ".");
  }
  return kPasswordWritten;
}

int give_password(std::string_view password) { return give_answer(password, "Passwort"); }

// The end of a failure's line: what became of the ssh that called tdw.
std::string told(const tdw::helper::SshEnding& ending) {
  using Kind = tdw::helper::SshEnding::Kind;
  switch (ending.kind) {
  case Kind::Ended: return "; ssh wurde beendet, damit es kein leeres Passwort sendet.";
  case Kind::Gone: break;
  case Kind::NotSsh: return "; ssh kann jetzt ein leeres Passwort senden.";
  case Kind::Failed:
    return "; ssh konnte nicht beendet werden (" + tdw::system_errors::describe(ending.error) +
           ") und kann jetzt ein leeres Passwort senden.";
  }
  return ".";
}

// ssh's question as the terminal shows it: its lines kept, every other
// control character (a title sequence, a carriage return) removed.
std::string shown(std::string_view question) {
  std::string lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = question.find('\n', start);
    lines += tdw::util::without_controls(question.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    lines += '\n';
    start = end + 1;
  }
}

// Why the terminal is asked, in lines that fit an 80-column terminal: the
// stored password was offered once already (or its token expired unused),
// where it is changed, and that tdw now asks.
std::string notice_before_asking(const BrokerReply& reply) {
  const std::string asks = "\n     tdw fragt jetzt selbst nach dem Passwort für ssh.";
  if (reply.kind() == BrokerReply::Kind::Refused) {
    return "tdw: Das gespeicherte Passwort wurde schon versucht und vom Server abgelehnt\n"
           "     (oder es lief nach 5 Minuten ab). Ändern in Tidewell: Zugangsdaten." +
           asks;
  }
  return "tdw: Passwortvermittlung von Tidewell nicht erreichbar:\n     " +
         tdw::util::without_controls(reply.problem()) + "." + asks;
}

// The broker gave no password: the user is asked in the terminal, with
// lines that say why first.
int answer_from_terminal(const tdw::helper::AskpassCall& call, const BrokerReply& reply, pid_t parent) {
  using Kind = tdw::helper::TerminalAnswer::Kind;
  const bool refused = reply.kind() == BrokerReply::Kind::Refused;
  const std::string unreachable = "Passwortvermittlung von Tidewell nicht erreichbar: " + reply.problem();
  const tdw::helper::TerminalAnswer answer =
      tdw::helper::ask_on_terminal(notice_before_asking(reply), tdw::util::without_controls(call.prompt));
  switch (answer.kind) {
  case Kind::Typed: return give_password(answer.typed.view());
  case Kind::EndOfInput:
    return fail(kNoPasswordTyped, "Kein Passwort eingegeben" + told(tdw::helper::end_calling_ssh(parent)));
  case Kind::Interrupted: {
    const tdw::helper::SshEnding ending = tdw::helper::end_calling_ssh(parent);
    ::raise(answer.signal); // returns only when tdw ignores the signal
    return fail(kNoPasswordTyped, "Frage nach dem Passwort durch Signal " + std::to_string(answer.signal) +
                                      " abgebrochen" + told(ending));
  }
  case Kind::NoTerminal: break;
  }
  const std::string why = refused ? "Tidewell gibt für dieses Einmal-Token kein Passwort heraus "
                                    "(unbekannt, schon verwendet oder abgelaufen)"
                                  : unreachable;
  // ENXIO: tdw has no controlling terminal.
  const std::string terminal = answer.error == ENXIO ? ", und ohne Terminal kann tdw nicht nach dem Passwort fragen"
                                                     : ", und im Terminal kann tdw nicht nach dem Passwort fragen (" +
                                                           tdw::system_errors::describe(answer.error) + ")";
  return fail(refused ? kRefused : kBrokerUnreachable,
              why + terminal + told(tdw::helper::end_calling_ssh(parent)));
}

// ssh's question about a host key, asked in the terminal as ssh asks it,
// with echo on; what the user types goes back to ssh, which decides. An
// answer that does not come is "no" to ssh: it ends before any login, so
// nothing needs ending here. None without a terminal.
std::optional<int> answer_host_key(const tdw::helper::AskpassCall& call) {
  using Kind = tdw::helper::TerminalAnswer::Kind;
  const tdw::helper::TerminalAnswer answer =
      tdw::helper::ask_on_terminal({}, shown(call.prompt), tdw::helper::Echo::On);
  switch (answer.kind) {
  case Kind::Typed: return give_answer(answer.typed.view(), "Antwort");
  case Kind::EndOfInput: return fail(kNoPasswordTyped, "Keine Antwort auf die Frage von ssh eingegeben.");
  case Kind::Interrupted:
    ::raise(answer.signal); // returns only when tdw ignores the signal
    return fail(kNoPasswordTyped,
                "Frage von ssh durch Signal " + std::to_string(answer.signal) + " abgebrochen.");
  case Kind::NoTerminal: break;
  }
  return std::nullopt;
}

int answer_ssh(const tdw::helper::AskpassCall& call) {
  // No core file and no debugger of the same user can read the password.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // ssh, when ssh called: taken at once, before it could end and leave tdw
  // to another parent.
  const pid_t parent = ::getppid();

  if (auto variable = tdw::helper::broken_variable(call)) {
    return fail(kBrokenEnvironment,
                "Umgebungsvariable " + std::string(*variable) + " fehlt oder ist ungültig.");
  }
  const tdw::helper::Question question = tdw::helper::question_of(call);
  if (question == tdw::helper::Question::HostKey) {
    if (auto answered = answer_host_key(call)) return *answered;
  }
  if (question != tdw::helper::Question::Password) {
    return fail(kNotAPasswordQuestion, "ssh fragt nicht nach dem Passwort; diese Frage beantwortet tdw nicht.");
  }

  const BrokerReply reply = tdw::askpass::ask_broker(std::string(call.socket), call.token, kBrokerLimit);
  if (reply.kind() == BrokerReply::Kind::Password) return give_password(reply.password());
  return answer_from_terminal(call, reply, parent);
}

} // namespace

int main(int argc, char** argv) {
  if (auto call = tdw::helper::askpass_call(argc, argv)) return answer_ssh(*call);
  return tdw::helper::runCommand(argc, argv);
}
