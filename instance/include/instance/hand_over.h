#pragma once

// The sending side of the running Tidewell's socket: a second launch of the
// application and tdw hand their message (protocol.h) over it to the holder
// of the configuration's instance lock, at the socket the holder names in
// the lock file (lock.h). A holder that has not named one (it still starts,
// or its word could not be written on a full disk) is also looked for at
// the configuration's socket path of this start (socketPathFor). So is an
// instance that runs without the lock: one whose lock file was removed (a
// reset of the settings deletes the configuration folder) still listens
// there, and a start that takes the new file's lock hands its message to
// it rather than running beside it. Only a listener of the same user
// counts; the path's folder is the user's own and its name is the
// configuration's, and only holders of its lock listen there. Every step
// has a deadline: reaching the instance (it may still start, or its queue
// of waiting connections may be full), sending the line, and waiting for
// the answer. Silence is never taken for success.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "instance/lock.h"
#include "instance/protocol.h"

namespace tdw::instance {

struct Waits {
  // To reach an instance and hand it the line.
  std::chrono::milliseconds reach;
  // For its answer once it has the line. A device action is answered once
  // the instance has its device list, which an instance that has just
  // started reads first: as long as the slowest server takes to answer.
  std::chrono::milliseconds answer;
};
inline constexpr Waits kUsualWaits{std::chrono::seconds(10), std::chrono::seconds(30)};

struct HandOverResult {
  enum class Kind {
    NotRunning,      // nobody holds the lock, and the caller did not want to wait
    Answered,        // the instance read the line and answered; `answer` says how
    NotTaken,        // an instance holds the lock, but took no connection or
                     // line within the reach wait
    Unanswered,      // it took the line, but no answer came within the wait
    EndedUnanswered, // it read the line and closed the connection without an
                     // answer (it ended meanwhile)
    Unreachable,     // the instance takes no messages: it has no socket
                     // (`error` says why)
    NoLock,          // the lock file cannot be opened or made (`error`)
  };
  Kind kind = Kind::NotRunning;
  Answer answer;
  int error = 0;
};

// What the sender does when nobody holds the lock and no instance listens,
// asked on each turn with the lock taken: keep it (moved out of `taken`)
// and stop with NotRunning, or let it go and try again shortly, until the
// reach wait is over.
enum class WhileFree { Stop, TryAgain };

// Hands the line (without its line feed) to the running instance of this
// configuration. An empty line only checks that an instance takes
// connections and sends nothing. Without `whileFree`, a lock that nobody
// holds ends the hand-over at once, unless an instance listens without it.
// An instance closing the connection with the line unread (it quits) has
// not got it: the line is handed over again while the reach wait lasts.
HandOverResult handOver(std::string_view line, Waits waits,
                        const std::function<WhileFree(InstanceLock&& taken)>& whileFree = {});

// The German sentence for an instance that did not answer (NotTaken,
// Unanswered or EndedUnanswered); it begins "Tidewell antwortet nicht".
std::string noAnswerText(HandOverResult::Kind kind, Waits waits);

} // namespace tdw::instance
