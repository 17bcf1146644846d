#include "ssh_answers.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "askpass/client.h"
#include "askpass/protocol.h"
#include "calling_ssh.h"
#include "handed_record.h"
#include "screen_lines.h"
#include "ssh_processes.h"
#include "system_errors/error_text.h"
#include "terminal_question.h"
#include "utf8.h"
#include "write_all.h"

namespace tdw::helper {
namespace {

using askpass::BrokerReply;

enum ExitStatus : int {
  kAnswered = 0,
  kRefused = 1,
  kBrokerUnreachable = 3,
  kBrokenEnvironment = 4,
  kNotAnswered = 5,
  kOutputFailed = 6,
  kNoAnswerTyped = 7,
};

// The broker answers at once; the limit only keeps ssh from waiting for
// ever on a broker that hangs.
constexpr std::chrono::seconds kBrokerLimit{10};

constexpr std::string_view kAsksForThePassword = " tdw fragt jetzt selbst nach dem Passwort für ssh.";

// What tdw hands ssh for one question, as its lines name it.
enum class Answer { Password, Other };

// Who called: the ssh that the launch runs to reach the device
// (ssh_processes.h), the only one that the stored password goes to; any
// other caller, or one that tdw cannot show to be that ssh; or one that tdw
// cannot tell, for the launch did not name its process (TDW_ASKPASS_LAUNCH
// missing or unusable).
enum class Caller { LaunchsSsh, Another, Unknown };

Caller caller_of(const AskpassCall& call, const Parent& parent) {
  const std::optional<LaunchProcess> launch = launch_process(call.launch);
  if (!launch) return Caller::Unknown;
  return parent.in_proc && is_the_launchs_ssh(*parent.in_proc, *launch) ? Caller::LaunchsSsh : Caller::Another;
}

// What tdw knows of a caller that it cannot show to be the launch's ssh,
// whatever it is: a jump host's ssh, most often; a program that is not ssh;
// the device's ssh below a program named ssh (a wrapper on PATH).
constexpr std::string_view kNotShown =
    "kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät startet (sie kann etwa von ssh zu einem "
    "Jump-Host kommen)";

int fail(ExitStatus status, const std::string& text) {
  write_lines(STDERR_FILENO, tdw_lines("tdw: " + text) + "\n");
  return status;
}

int give_answer(std::string_view answer, Answer what) {
  if (!write_all(STDOUT_FILENO, answer) || !write_all(STDOUT_FILENO, "\n")) {
    const int error = errno;
    return fail(kOutputFailed, std::string(what == Answer::Password ? "Passwort" : "Antwort") +
                                   " konnte nicht an ssh übergeben werden: " + system_errors::describe(error) + ".");
  }
  return kAnswered;
}

std::string empty_answer(Answer what) {
  return what == Answer::Password ? "ein leeres Passwort senden" : "eine leere Antwort senden";
}

std::string not_ended(int error, Answer what) {
  return "ssh konnte nicht beendet werden (" + system_errors::describe(error) + ") und kann jetzt " +
         empty_answer(what) + ".";
}

std::string unendable(Answer what) {
  return "ssh läuft als erster Prozess eines PID-Namespace, wo tdw es nicht beenden kann, und kann jetzt " +
         empty_answer(what) + ".";
}

// The end of a failure's line: what becomes of the ssh that called tdw,
// said before anything is done to it.
std::string told(const CallingSsh& ssh, Answer what) {
  switch (ssh.kind()) {
  case CallingSsh::Kind::Ssh:
    return what == Answer::Password ? "; ssh wird beendet, damit es kein leeres Passwort sendet."
                                    : "; ssh wird beendet, damit es keine leere Antwort sendet.";
  case CallingSsh::Kind::Unendable: return "; " + unendable(what);
  case CallingSsh::Kind::Gone: break;
  case CallingSsh::Kind::NotSsh: return "; ssh kann jetzt " + empty_answer(what) + ".";
  case CallingSsh::Kind::Unknown: return "; " + not_ended(ssh.error(), what);
  }
  return ".";
}

// tdw gives ssh no answer: first its line, which says why and what becomes
// of ssh, then ssh's end; a second line only where ssh could not be ended.
// The caller is looked at now, not when tdw started: an ssh that has ended
// meanwhile is left out of the line.
int give_none(ExitStatus status, const std::string& why, const Parent& parent, Answer what) {
  CallingSsh ssh = CallingSsh::of(parent);
  fail(status, why + told(ssh, what));
  if (const int error = ssh.end()) fail(status, not_ended(error, what));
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

// Why tdw cannot ask in the terminal, as the end of a line's first part.
// ENXIO: tdw has no controlling terminal.
std::string cannot_ask(const TerminalAnswer& answer, Answer what) {
  const std::string cannot = what == Answer::Password ? "nicht nach dem Passwort fragen" : "diese Frage nicht stellen";
  if (answer.error == ENXIO) return ", und ohne Terminal kann tdw " + cannot;
  return ", und im Terminal kann tdw " + cannot + " (" + system_errors::describe(answer.error) + ")";
}

// A question of the server's, asked in the terminal with echo off.
// `notice` (none when empty) says first why tdw asks; `unasked` is the
// line's first part and `unasked_status` the exit status where no terminal
// can be asked.
struct UserQuestion {
  Answer what;
  std::string notice;
  std::string unasked;
  ExitStatus unasked_status;
};

int ask_user(const AskpassCall& call, const UserQuestion& question, const HandedRecord& record, const Parent& parent) {
  using Kind = TerminalAnswer::Kind;
  const bool password = question.what == Answer::Password;
  const TerminalAnswer answer = ask_on_terminal(question.notice.empty() ? "" : tdw_lines("tdw: " + question.notice),
                                                shown(call.prompt, Asker::Server));
  switch (answer.kind) {
  case Kind::Typed: {
    const int status = give_answer(answer.typed.view(), question.what);
    if (status == kAnswered) record.note(Given::TypedAnswer, password);
    return status;
  }
  case Kind::EndOfInput:
    return give_none(kNoAnswerTyped, password ? "Kein Passwort eingegeben" : "Keine Antwort eingegeben", parent,
                     question.what);
  case Kind::Interrupted:
    // A signal that ends tdw ends it without a line, as it ends ssh's own
    // question: ssh goes first. Only where ssh cannot be ended does a line
    // say so, before tdw ends. One that tdw ignores leaves it to say why.
    if (ends_tdw(answer.signal)) {
      CallingSsh ssh = CallingSsh::of(parent);
      if (ssh.kind() == CallingSsh::Kind::Unendable) {
        fail(kNoAnswerTyped, unendable(question.what));
      } else if (const int error = ssh.end()) {
        fail(kNoAnswerTyped, not_ended(error, question.what));
      }
      ::raise(answer.signal);
    }
    return give_none(kNoAnswerTyped,
                     std::string(password ? "Frage nach dem Passwort" : "Frage des Servers") + " durch Signal " +
                         std::to_string(answer.signal) + " abgebrochen",
                     parent, question.what);
  case Kind::NoTerminal: break;
  }
  return give_none(question.unasked_status, question.unasked + cannot_ask(answer, question.what), parent,
                   question.what);
}

// The device's server asks for the password: the broker's, once; after
// that the user's, with lines that say only what tdw knows of why.
int answer_password(const AskpassCall& call, const Parent& parent) {
  const HandedRecord record = HandedRecord::of(call.socket, CallingSsh::of(parent));
  const Handed& handed = record.handed();
  const BrokerReply reply = askpass::ask_broker(std::string(call.socket), call.token, kBrokerLimit);
  if (reply.kind() == BrokerReply::Kind::Password) {
    const int status = give_answer(reply.password(), Answer::Password);
    if (status == kAnswered) record.note(Given::StoredPassword, true);
    return status;
  }
  UserQuestion question{Answer::Password, {}, {}, kRefused};
  // A broker out of reach is said every time: it is news, whatever came before.
  if (reply.kind() == BrokerReply::Kind::Unreachable) {
    const std::string unreachable =
        "Passwortvermittlung von Tidewell nicht erreichbar: " + util::without_controls(reply.problem());
    question.notice = unreachable + "." + std::string(kAsksForThePassword);
    question.unasked = unreachable;
    question.unasked_status = kBrokerUnreachable;
  } else if (handed.last == Given::StoredPassword) {
    // The password asked again right after the stored one.
    question.notice = "Der Server hat das gespeicherte Passwort abgelehnt; ändern in Tidewell unter "
                      "„Zugangsdaten“." + std::string(kAsksForThePassword);
    question.unasked = "Der Server hat das gespeicherte Passwort abgelehnt (ändern in Tidewell unter "
                       "„Zugangsdaten“)";
  } else if (handed.stored_password) {
    // Asked again after another question (a code typed wrong, and the
    // server starts over): ssh has said itself what became of the answers.
    question.unasked = "Das gespeicherte Passwort ging schon an ssh";
  } else {
    // This ssh never got the stored password from tdw: the token expired,
    // or another ssh of the same launch took it. Said at the first password
    // question, whatever the user typed before (a code the server asked
    // first); after a password the user typed, ssh has said itself what
    // became of it.
    const std::string token = "Das Einmal-Token für das gespeicherte Passwort gilt nicht (mehr): nach 5 Minuten "
                              "abgelaufen, von einem anderen ssh verwendet oder unbekannt";
    if (!handed.typed_password) question.notice = token + "." + std::string(kAsksForThePassword);
    question.unasked = token;
  }
  return ask_user(call, question, record, parent);
}

// Any other question of the device's server: the user's to answer, the
// token kept for the password.
int answer_server_question(const AskpassCall& call, const Parent& parent) {
  const HandedRecord record = HandedRecord::of(call.socket, CallingSsh::of(parent));
  UserQuestion question{Answer::Other, {},
                        "Der Server stellt eine andere Frage als die nach dem Passwort (etwa nach einem Einmal-Code)",
                        kNotAnswered};
  // Once per connection: after this the user has typed an answer.
  if (record.handed().last == Given::StoredPassword) {
    question.notice = "Das gespeicherte Passwort ging an ssh; diese Frage des Servers stellt tdw selbst.";
  }
  return ask_user(call, question, record, parent);
}

// A server's question that reaches tdw through any caller that tdw cannot
// show to be the launch's ssh: a jump host's or a proxy command's ssh, in
// the tree or gone out of it, or a program that is not ssh; or any caller
// where the launch did not name itself. The stored password is the
// device's, so every question is the user's, asked with echo off, and the
// token stays for the device's ssh, which asks later. The broker is never
// asked. The line before says so once, before this caller got any answer.
int answer_other_caller(const AskpassCall& call, Question question, const Parent& parent, Caller caller) {
  const HandedRecord record = HandedRecord::of(call.socket, CallingSsh::of(parent));
  const bool password = question == Question::Password;
  const std::string why =
      caller == Caller::Unknown
          ? "Die Umgebungsvariable " + std::string(askpass::kLaunchEnv) +
                ", an der tdw ssh zum Gerät erkennt, fehlt oder ist ungültig; das gespeicherte Passwort geht nur an "
                "ssh zum Gerät"
          : "Diese Frage " + std::string(kNotShown) + "; das gespeicherte Passwort geht nur an ssh zum Gerät";
  UserQuestion asked{password ? Answer::Password : Answer::Other, {}, why, kNotAnswered};
  if (record.handed().last == Given::Nothing) asked.notice = why + ", und tdw stellt die Frage selbst.";
  return ask_user(call, asked, record, parent);
}

// ssh's own questions, asked in the terminal as ssh asks them itself when
// it has no askpass program: a key's passphrase or PIN with echo off, a
// yes or no with echo on. What the user types goes back to ssh, which
// decides; it goes to ssh, not to a server, so the token and the record of
// what this ssh got stay as they are. An answer that does not come is an
// empty one to ssh, which sends nothing for it: a host it does not know is
// refused before any login attempt, updated host keys of a host it has
// logged in to (asked after the login) stay unrecorded, a key without its
// passphrase or PIN is left out, a confirmation counts as no. So nothing
// needs ending here; without a terminal the line says what ssh does next.
struct SshQuestion {
  Echo echo;
  std::string unasked;   // what ssh asks, for the line without a terminal
  std::string next;      // what ssh does without an answer
};

// Of whose ssh a question of ssh's own comes: the device's, or one that tdw
// cannot show to be the device's (a jump host's), which the launch's
// settings may not reach.
enum class Whose { Device, Other };

SshQuestion ssh_question(Question question, Whose whose) {
  const std::string next_login = "ssh lässt den Schlüssel aus und versucht die nächste Art der Anmeldung.";
  switch (question) {
  case Question::HostKey:
    // Only the device's ssh gets the host-key setting, on its command line;
    // ssh does not hand it on to the ssh of a jump host.
    if (whose == Whose::Other) {
      return {Echo::On, "Die Frage, ob ssh dem Host-Key seines Servers vertrauen soll, " + std::string(kNotShown),
              "Weiter: den Host-Key dieses Servers zuerst bekannt machen: sich einmal aus einem Terminal mit ihm "
              "verbinden oder den Key in der eigenen ssh-Konfiguration (~/.ssh/known_hosts) eintragen; „Neue "
              "Host-Keys automatisch akzeptieren“ in Tidewell gilt nur für ssh zum Gerät."};
    }
    return {Echo::On, "ssh fragt, ob es dem Host-Key des Servers vertrauen soll",
            "Weiter: in Tidewell unter „Verbindungen“ „Neue Host-Keys automatisch akzeptieren“ einschalten oder "
            "einmal aus einem Terminal verbinden."};
  case Question::UpdatedHostKeys:
    return {Echo::On, "ssh fragt, ob es neue Host-Keys des Servers speichern soll",
            "Die neuen Keys werden nicht gespeichert; die Sitzung geht weiter."};
  case Question::KeyPassphrase: return {Echo::Off, "ssh fragt nach der Passphrase eines Schlüssels", next_login};
  case Question::KeyPin: return {Echo::Off, "ssh fragt nach der PIN eines Schlüssels", next_login};
  case Question::Password:
  case Question::ServerQuestion:
  case Question::Confirmation:
  case Question::Notice: break;
  }
  return {Echo::On, "ssh bittet um eine Bestätigung", "ssh nimmt das als Nein."};
}

// ssh takes "yes" in any case, and an empty answer too, as yes to a
// confirmation: Enter alone, pressed by reflex, would allow it. So only a
// typed "yes" allows, and anything else is a no for ssh.
bool allows(std::string_view typed) { return util::to_lower(typed) == "yes"; }

// A confirmation comes as a statement or a question without its choices;
// they are part of the question when its lines are measured.
std::string with_choices(std::string_view question) {
  while (question.ends_with(' ')) question.remove_suffix(1);
  return std::string(question) + (question.empty() || question.ends_with('\n') ? "" : " ") + "(yes/no) ";
}

int answer_ssh_question(const AskpassCall& call, Question question, const Parent& parent) {
  using Kind = TerminalAnswer::Kind;
  const Whose whose =
      question == Question::HostKey && caller_of(call, parent) == Caller::Another ? Whose::Other : Whose::Device;
  const SshQuestion asked = ssh_question(question, whose);
  const bool confirmation = question == Question::Confirmation;
  const TerminalAnswer answer = ask_on_terminal(
      {}, shown(confirmation ? with_choices(call.prompt) : std::string(call.prompt), Asker::Ssh), asked.echo);
  switch (answer.kind) {
  case Kind::Typed:
    if (confirmation) return give_answer(allows(answer.typed.view()) ? "yes" : "no", Answer::Other);
    return give_answer(answer.typed.view(), Answer::Other);
  case Kind::EndOfInput: return fail(kNoAnswerTyped, "Keine Antwort auf die Frage von ssh eingegeben.");
  case Kind::Interrupted:
    ::raise(answer.signal); // returns only when tdw ignores the signal
    return fail(kNoAnswerTyped, "Frage von ssh durch Signal " + std::to_string(answer.signal) + " abgebrochen.");
  case Kind::NoTerminal: break;
  }
  const std::string terminal = answer.error == ENXIO ? "ohne Terminal kann tdw diese Frage nicht stellen"
                                                     : "im Terminal kann tdw diese Frage nicht stellen (" +
                                                           system_errors::describe(answer.error) + ")";
  return fail(kNotAnswered, asked.unasked + ", und " + terminal + ". " + asked.next);
}

// ssh's notice that asks nothing: shown on a line of its own, in the
// terminal, else on standard error, where ssh's own messages go. ssh ends
// tdw once the notice is done with; tdw does not wait for that.
int show_notice(const AskpassCall& call) {
  const std::string line = shown(call.prompt, Asker::Ssh) + "\n";
  if (!tell_on_terminal(line)) write_lines(STDERR_FILENO, line);
  return kAnswered;
}

} // namespace

int answer_ssh(const AskpassCall& call) {
  // No core file and no debugger of the same user can read the password.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // ssh, when ssh called: taken at once, before it could end and leave tdw
  // to another parent.
  const Parent parent = Parent::now();

  if (auto variable = broken_variable(call)) {
    return fail(kBrokenEnvironment, "Umgebungsvariable " + std::string(*variable) + " fehlt oder ist ungültig.");
  }
  const Question question = question_of(call);
  switch (question) {
  case Question::Password:
  case Question::ServerQuestion:
    if (const Caller caller = caller_of(call, parent); caller != Caller::LaunchsSsh) {
      return answer_other_caller(call, question, parent, caller);
    }
    return question == Question::Password ? answer_password(call, parent) : answer_server_question(call, parent);
  case Question::Notice: return show_notice(call);
  case Question::HostKey:
  case Question::UpdatedHostKeys:
  case Question::KeyPassphrase:
  case Question::KeyPin:
  case Question::Confirmation: break;
  }
  return answer_ssh_question(call, question, parent);
}

} // namespace tdw::helper
