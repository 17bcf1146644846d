#pragma once

// How tdw tells a call from ssh, as its SSH_ASKPASS program, from any other
// use, and which of ssh's questions get the stored password.
//
// ssh runs its askpass program with exactly one argument, the text of its
// question, and the program inherits ssh's environment, to which the launch
// script has added TDW_ASKPASS_SOCKET and TDW_ASKPASS_TOKEN (and
// TDW_ASKPASS_LAUNCH, which names the script's own process); nothing else
// sets these. So a call is an askpass call when it has exactly one argument
// that does not begin with "-" and at least one of the two variables is in
// the environment. Every other call is other use, a command of the user
// (command_line.h): no argument, an option such as --help, several words,
// or an argument without the broker's variables (tdw run by hand).
// SSH_ASKPASS itself is no sign: desktops set it for their own dialog, so it
// is often there when tdw is run by hand.

#include <optional>
#include <string_view>

namespace tdw::helper {

struct AskpassCall {
  std::string_view prompt;      // ssh's question
  std::string_view socket;      // TDW_ASKPASS_SOCKET, empty when missing
  std::string_view token;       // TDW_ASKPASS_TOKEN, empty when missing
  std::string_view prompt_hint; // SSH_ASKPASS_PROMPT, empty when missing
  std::string_view launch;      // TDW_ASKPASS_LAUNCH, empty when missing
};

// The askpass call that argv and the environment describe, or none for
// other use.
std::optional<AskpassCall> askpass_call(int argc, const char* const* argv);

// The variable of the askpass call that is missing or unusable (a token
// must be one word of visible ASCII), or none when both are fine.
std::optional<std::string_view> broken_variable(const AskpassCall& call);

// Whose question ssh passes on, and what it asks. With
// SSH_ASKPASS_REQUIRE=force every question of ssh comes here, its own and
// the server's, and the server can write anything into its own. So a
// question is known by its shape, which only ssh makes:
//   the server's: "(user@host) " and the server's text, a keyboard-
//     interactive question (a server's notices, if any, come on lines of
//     their own before it); or "user@host's password: " (password
//     authentication) and ssh's wording of the server's request to change
//     the password ("Enter user@host's old password: ", "… new password: ",
//     "Retype user@host's new password: ");
//   ssh's own: the rest, known by ssh's own wording.
// A server's question is never taken for one of ssh's own:
//   Password         the server's question for the password: the one that
//                    gets the stored password (asks_for_the_password)
//   ServerQuestion   any other question of the server (a one-time code, a
//                    PIN, a yes or no, a password change), and any question
//                    whose wording tdw does not know: asked in the terminal
//                    with echo off, as ssh asks it itself
//   HostKey          ssh's question whether to trust a host key it does not
//                    know (or one that differs for the host's address), and
//                    its "Please type 'yes' …" when the answer was neither
//   UpdatedHostKeys  ssh's "Accept updated hostkeys?", asked once the login
//                    is done
//   KeyPassphrase    ssh's question for the passphrase of a key ("Enter
//                    passphrase for …")
//   KeyPin           ssh's question for the PIN of a key or token ("Enter
//                    PIN for …")
//   Confirmation     ssh's yes or no (SSH_ASKPASS_PROMPT=confirm: a shared
//                    connection, a forwarding, a key's use)
//   Notice           ssh's notice that asks nothing (SSH_ASKPASS_PROMPT=none:
//                    "Confirm user presence for key …" while ssh waits for
//                    a touch of the security key)
// ssh's own questions are the user's, asked as ssh would ask them itself.
enum class Question {
  Password,
  ServerQuestion,
  HostKey,
  UpdatedHostKeys,
  KeyPassphrase,
  KeyPin,
  Confirmation,
  Notice
};
Question question_of(const AskpassCall& call);

// Whether the server's text of a question (a keyboard-interactive question
// without ssh's "(user@host) ") asks for the password itself: its last line
// (the question; notices come before it) is "Password:", "Passwort:" or
// "Kennwort:", alone or followed by " for …" / " für …" (a realm, a user),
// whatever the letter case. So neither a one-time password nor a current
// or new password gets the stored one.
bool asks_for_the_password(std::string_view server_text);

} // namespace tdw::helper
