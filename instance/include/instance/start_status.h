#pragma once

// How a start of the application ends when it does not run, as its exit
// status, and the German lines that say why. The application prints them
// on standard error; tdw, which starts the application with its standard
// error in a file of its own, prints what the application said when its
// start fails. Each failure has a status that no other one uses.

#include <string>

namespace tdw::instance {

// The running instance did not carry the message out (it said why), or the
// start's URL is too long to hand over.
inline constexpr int kExitNotDone = 65;
// The graphical session (DISPLAY, WAYLAND_DISPLAY) could not be opened.
inline constexpr int kExitNoGraphicalSession = 69;
// Qt could not start for another reason (a platform plugin that is missing
// or fails to load).
inline constexpr int kExitStartFailed = 70;
// The instance lock cannot be made: whether another instance runs cannot be
// known, and the start does not run.
inline constexpr int kExitNoLock = 73;
// Another instance runs but did not take or answer the message
// (noAnswerText says which).
inline constexpr int kExitNoAnswer = 75;
// Another instance runs but takes no messages: it has no socket.
inline constexpr int kExitUnreachable = 76;

// The line for a graphical session that could not be opened, naming the
// session from this process's environment (which a started application
// inherits): "Tidewell kann die grafische Sitzung nicht öffnen (DISPLAY=:99)."
std::string noGraphicalSessionText();

// Why an instance has no socket, from the error its listener gave (0: no
// folder for one).
std::string noSocketReason(int error);

// A start that finds the instance without a socket.
std::string unreachableText(int error);

// A start that cannot make or open the lock file at `path` (`error`: the
// system's error number, 0 when there is no configuration folder). It
// looks at the path: a file that is there could not be opened, and a
// symbolic link is named as one, which the lock never follows.
std::string noLockText(const std::string& path, int error);

// An instance that listens, but whose lock file at `path` does not say
// where: writing its word there failed with the system's `error`.
std::string unsaidSocketText(const std::string& path, int error);

// A URL longer than a message line may be.
std::string tooLongText();

// A message that is no URL the application can read.
std::string unreadableText();

} // namespace tdw::instance
