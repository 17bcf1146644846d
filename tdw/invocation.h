#pragma once

// How tdw tells a call from ssh, as its SSH_ASKPASS program, from any other
// use, and which of ssh's questions get the stored password.
//
// ssh runs its askpass program with exactly one argument, the text of its
// question, and the program inherits ssh's environment, to which the launch
// script has added TDW_ASKPASS_SOCKET and TDW_ASKPASS_TOKEN; nothing else sets
// these two. So a call is an askpass call when it has exactly one argument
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
};

// The askpass call that argv and the environment describe, or none for
// other use.
std::optional<AskpassCall> askpass_call(int argc, const char* const* argv);

// The variable of the askpass call that is missing or unusable (a token
// must be one word of visible ASCII), or none when both are fine.
std::optional<std::string_view> broken_variable(const AskpassCall& call);

// What ssh asks. With SSH_ASKPASS_REQUIRE=force every question of ssh comes
// here, and only the password question gets the stored password and uses up
// the one-time token:
//   HostKey   the yes/no question about a host key ssh does not know (and
//             its "Please type 'yes', 'no' …" when the answer was neither),
//             or about updated host keys; the user's to answer
//   Other     a confirmation or notice (ssh sets SSH_ASKPASS_PROMPT for
//             these), the passphrase or PIN of a key: left unanswered
//   Password  anything else, whatever the server's wording of it
enum class Question { Password, HostKey, Other };
Question question_of(const AskpassCall& call);

// Whether a Password question asks for the password itself, in ssh's words
// ("user@host's password: ") or a server's ("Password: ", which ssh shows
// as "(user@host) Password: ", after the server's notices, if any, each on
// a line of its own). Other questions come once the server has taken the
// password: a one-time code ("Verification code: "), or a change of the
// password ("Enter user@host's old password: ", or a server's notice that
// the password must be changed and "Current password: ").
bool asks_for_the_password(std::string_view prompt);

} // namespace tdw::helper
