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
// signal) it says so and then ends the ssh that called it (calling_ssh.h).
// The line comes first: ssh's end lets the launch script go on, which keeps
// the window open below it, or ends, and whoever reads its output has tdw's
// line by then.
//
// ssh's question whether to trust a host key is the user's: tdw asks it in
// the terminal in ssh's own words, with echo on, and hands the answer back.
// The token stays for the password question that follows a "yes". An answer
// ssh does not get counts as "no" for ssh: of a host it does not know, ssh
// then ends before any login attempt; updated keys of a host it has logged
// in to (asked after the login) stay unrecorded, and the session goes on.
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
//      terminal, which the line names); no answer, token unused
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
using tdw::helper::CallingSsh;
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

std::string not_ended(int error) {
  return "ssh konnte nicht beendet werden (" + tdw::system_errors::describe(error) +
         ") und kann jetzt ein leeres Passwort senden.";
}

// The end of a failure's line: what becomes of the ssh that called tdw,
// said before anything is done to it.
std::string told(const CallingSsh& ssh) {
  switch (ssh.kind()) {
  case CallingSsh::Kind::Ssh: return "; ssh wird beendet, damit es kein leeres Passwort sendet.";
  case CallingSsh::Kind::Gone: break;
  case CallingSsh::Kind::NotSsh: return "; ssh kann jetzt ein leeres Passwort senden.";
  case CallingSsh::Kind::Unknown: return "; " + not_ended(ssh.error());
  }
  return ".";
}

// tdw gives ssh no answer: first its line, which says why and what becomes
// of ssh, then ssh's end; a second line only where ssh could not be ended.
int give_none(ExitStatus status, const std::string& why, pid_t parent) {
  CallingSsh ssh = CallingSsh::of(parent);
  fail(status, why + told(ssh));
  if (const int error = ssh.end()) fail(status, not_ended(error));
  return status;
}

// Whether raising `signal` now ends tdw: its disposition is the default
// (each signal the question catches but the stops ends a program) and it
// is not blocked.
bool ends_tdw(int signal) {
  struct sigaction now {};
  sigset_t blocked;
  return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
         ::sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && !sigismember(&blocked, signal);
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

// A server's question on one line, as tdw asks it: its lines (a server's
// notices before its prompt) joined by blanks, so that no line of a server
// can pass for one of tdw's, and every control character removed.
std::string one_line(std::string_view question) {
  std::string line;
  for (std::size_t start = 0;;) {
    const std::size_t end = question.find('\n', start);
    const std::string piece = tdw::util::without_controls(question.substr(start, end - start));
    if (!piece.empty() && !line.empty() && line.back() != ' ') line += ' ';
    line += piece;
    if (end == std::string_view::npos) return line;
    start = end + 1;
  }
}

// Why the terminal is asked, in lines that fit an 80-column terminal, and
// no more than tdw knows. A refused token was taken once already, or
// expired unused: the stored password went to ssh, and the server may have
// taken it (a one-time code or a password change follows) or refused it
// (ssh asks for the password again), or never saw it.
std::string notice_before_asking(const BrokerReply& reply, bool password_asked) {
  const std::string asks = password_asked ? "\n     tdw fragt jetzt selbst nach dem Passwort für ssh."
                                          : "\n     tdw stellt die Frage von ssh jetzt selbst.";
  if (reply.kind() == BrokerReply::Kind::Refused) {
    std::string notice = "tdw: Das gespeicherte Passwort ging schon einmal an ssh, oder sein Einmal-Token\n"
                         "     lief nach 5 Minuten unbenutzt ab.";
    if (password_asked) {
      notice += "\n     Fragt ssh erneut nach dem Passwort, lehnte der Server das gespeicherte ab."
                "\n     Ändern in Tidewell unter „Zugangsdaten“.";
    }
    return notice + asks;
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
  const tdw::helper::TerminalAnswer answer = tdw::helper::ask_on_terminal(
      notice_before_asking(reply, tdw::helper::asks_for_the_password(call.prompt)), one_line(call.prompt));
  switch (answer.kind) {
  case Kind::Typed: return give_password(answer.typed.view());
  case Kind::EndOfInput: return give_none(kNoPasswordTyped, "Kein Passwort eingegeben", parent);
  case Kind::Interrupted:
    // A signal that ends tdw ends it without a line, as it ends ssh's own
    // question: ssh goes first. One that tdw ignores leaves it to say why.
    if (ends_tdw(answer.signal)) {
      CallingSsh::of(parent).end();
      ::raise(answer.signal);
    }
    return give_none(kNoPasswordTyped,
                     "Frage nach dem Passwort durch Signal " + std::to_string(answer.signal) + " abgebrochen", parent);
  case Kind::NoTerminal: break;
  }
  const std::string why = refused ? "Tidewell gibt für dieses Einmal-Token kein Passwort heraus "
                                    "(unbekannt, schon verwendet oder abgelaufen)"
                                  : unreachable;
  // ENXIO: tdw has no controlling terminal.
  const std::string terminal = answer.error == ENXIO ? ", und ohne Terminal kann tdw nicht nach dem Passwort fragen"
                                                     : ", und im Terminal kann tdw nicht nach dem Passwort fragen (" +
                                                           tdw::system_errors::describe(answer.error) + ")";
  return give_none(refused ? kRefused : kBrokerUnreachable, why + terminal, parent);
}

// ssh's question about a host key, asked in the terminal as ssh asks it,
// with echo on; what the user types goes back to ssh, which decides. An
// answer that does not come is "no" to ssh, which sends no password for it,
// so nothing needs ending here. Without a terminal the line says how to go
// on.
int answer_host_key(const tdw::helper::AskpassCall& call) {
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
  // ENXIO: tdw has no controlling terminal.
  const std::string terminal = answer.error == ENXIO ? "ohne Terminal kann tdw diese Frage nicht stellen"
                                                     : "im Terminal kann tdw diese Frage nicht stellen (" +
                                                           tdw::system_errors::describe(answer.error) + ")";
  return fail(kNotAPasswordQuestion, "ssh fragt, ob es dem Host-Key des Servers vertrauen soll, und " + terminal +
                                         ". Weiter: in Tidewell unter „Verbindungen“ „Neue Host-Keys automatisch "
                                         "akzeptieren“ einschalten oder einmal aus einem Terminal verbinden.");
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
  if (question == tdw::helper::Question::HostKey) return answer_host_key(call);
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
