// tdw, Tidewell's command-line program, in two roles.
//
// SSH's password helper: the launch script of an SSH connection names it as
// SSH_ASKPASS; ssh runs it once for each question it has. See
// invocation.h for how tdw knows that ssh called it and whose question it
// is, ssh's own or the server's. This role is checked first, and it starts
// no core.
//
// The device's password question gets the stored password: tdw presents
// the script's one-time token to Tidewell's password broker and writes the
// password it gets, followed by a line feed, to standard output, which ssh
// reads. The token is good once. When the server asks again, or the broker
// cannot be reached, tdw asks the user in the terminal, as ssh itself would
// (terminal_question.h); so it does, with echo off, for every other
// question of the server (a one-time code, a password change), which never
// gets the stored password and leaves the token for the password. What the
// user types goes to ssh the same way. What tdw says before it asks follows
// from what it handed this ssh before (handed_record.h), and its lines fit
// an 80-column terminal (screen_lines.h).
//
// The stored password is the device's: it goes only to the ssh that tdw
// can show the launch runs to reach the device (for a connect the process
// that the launch names, ssh itself; for the key copy an ssh that
// ssh-copy-id's own processes run: ssh_processes.h), never to one that
// another ssh started for a jump host or a proxy command, in the tree or
// detached from it, nor to any other caller. Their questions are the
// user's, asked with echo off, and the token stays for the device.
//
// ssh takes a helper that fails as an empty answer and sends it to the
// server, a failed login the user never gave; so where tdw has no answer
// for the server (no terminal, end of input, a signal) it says so and then
// ends the ssh that called it (calling_ssh.h). The line comes first: ssh's
// end lets the launch script go on, which keeps the window open below it,
// or ends, and whoever reads its output has tdw's line by then.
//
// ssh's own questions are the user's, asked in the terminal as ssh asks
// them when it has no helper, and the answer goes back to ssh: whether to
// trust a host key and other yes or no questions with echo on, a key's
// passphrase or PIN with echo off. A confirmation (a shared connection)
// is allowed only by a typed "yes"; anything else, Enter alone too, is a
// no for ssh, which would take an empty answer as yes. The token stays for
// the password question that follows. A notice that asks nothing (a
// security key waits for a touch) is shown on a line of its own. An answer
// ssh does not get is an empty one for ssh, which sends nothing to a
// server for it: of a host it does not know, ssh then ends before any
// login attempt; updated keys of a host it has logged in to stay
// unrecorded, and the session goes on; a key without its passphrase is
// left out, and ssh tries the next way to log in.
//
// Every other call is a command of the user (tdw ssh NAME, tdw list, …):
// command_line.h lists them, commands.h gives their exit statuses.
//
// Exit status of the password helper (2 is the commands' misuse, never the
// helper's):
//   0  an answer was written to standard output: the broker's password, or
//      what the user typed in the terminal; or ssh's notice was shown
//   1  the broker refused the token (unknown, already used or expired) and
//      the terminal could not be asked
//   3  the broker could not be reached or gave no usable answer in time, and
//      the terminal could not be asked
//   4  TDW_ASKPASS_SOCKET or TDW_ASKPASS_TOKEN missing or unusable
//   5  a question other than the device's password that the terminal could
//      not be asked: ssh's own, the server's other questions, or any
//      question of a caller that tdw cannot show to be the launch's ssh;
//      no answer, token unused
//   6  the answer could not be written to standard output
//   7  the user gave no answer in the terminal: the input ended, or a signal
//      that tdw ignores interrupted the question
// A signal that ends a program, coming while tdw asks in the terminal, ends
// tdw as it would have anyway, once the terminal's settings are back.
// Every failure writes German lines to standard error. A password goes
// nowhere but to standard output, straight from a buffer that is wiped
// before tdw ends; no stdio buffer ever holds it.

#include "commands.h"
#include "invocation.h"
#include "ssh_answers.h"

int main(int argc, char** argv) {
  if (auto call = tdw::helper::askpass_call(argc, argv)) return tdw::helper::answer_ssh(*call);
  return tdw::helper::runCommand(argc, argv);
}
