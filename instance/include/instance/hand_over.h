#pragma once

// The sending side of the running Tidewell's socket: a second launch of the
// application and tdw hand their message (protocol.h) over it. Every step
// has a deadline: reaching the instance (its queue of waiting connections
// may be full, or it may not listen yet), sending the line, and waiting for
// the answer. Silence is never taken for success.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
    NotRunning, // nobody listens, and the caller did not want to wait
    Answered,   // the instance took the line; `answer` says how it ended
    NotTaken,   // an instance holds the place, but took no connection or
                // line within the reach wait
    Unanswered, // it took the line, but no answer came within the wait
  };
  Kind kind = Kind::NotRunning;
  // For Answered. An instance that closes the connection without an answer
  // after it read the line (one built before answers did) counts as having
  // carried the line out; one that closes it with the line unread has not
  // got it, and the line is handed over again while the reach wait lasts.
  Answer answer;
};

// What the sender does while nobody listens (no socket file, or a file
// nobody listens on), asked on each turn: stop with NotRunning, or try again
// shortly, until the reach wait is over.
enum class WhileNobody { Stop, TryAgain };

// Hands the line (without its line feed) to the running instance. An empty
// line only checks that an instance takes connections and sends nothing.
// Without `nobody`, nobody listening ends the hand-over at once.
HandOverResult handOver(std::string_view line, Waits waits, const std::function<WhileNobody()>& nobody = {});

// The German sentence for an instance that did not answer (NotTaken or
// Unanswered); it begins "Tidewell antwortet nicht".
std::string noAnswerText(HandOverResult::Kind kind, Waits waits);

} // namespace tdw::instance
