/*
 * Runs before Qt or the core to decide whether this process becomes the running instance or hands
 * its message to the one that runs. claimInstance builds the message, asks the instance library to
 * claim or hand over, and turns each outcome into an InstanceStart: run with the lock, or end with
 * a status and a line on standard error. Only a process that runs then calls listenForOtherStarts
 * with the lock it holds, and stopReportingToTdw once standard error no longer matters to tdw.
 */
#include "desktop/instance_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>

#include "desktop/single_instance.h"
#include "instance/claim.h"
#include "instance/paths.h"
#include "instance/protocol.h"
#include "instance/start_status.h"

namespace tdw::app {
namespace {

using Kind = instance::HandOverResult::Kind;

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Every ending that reports something goes through here: a line on standard error, no run, no
// lock.
InstanceStart ends(int status, const std::string& why) {
  say(why);
  return {false, status, std::nullopt};
}

} // namespace

InstanceStart claimInstance(const std::optional<QString>& url, bool startedByTdw) {
  // A URL is sent as its UTF-8; without one, a start from tdw sends nothing, and any other start
  // sends "open".
  const QByteArray message = url ? url->toUtf8() : startedByTdw ? QByteArray() : QByteArrayLiteral("open");
  // Checked before any contact, so an oversized URL never reaches the running instance and ends
  // with kExitNotDone.
  if (static_cast<std::size_t>(message.size()) > instance::kMaxLine) {
    return ends(instance::kExitNotDone, instance::tooLongText());
  }
  instance::Claim claim = instance::claimOrHandOver(
      std::string_view(message.constData(), static_cast<std::size_t>(message.size())), instance::kUsualWaits);

  // The lock moves into the result, so the process keeps holding it for as long as the caller
  // keeps the InstanceStart.
  if (auto* became = std::get_if<instance::BecameInstance>(&claim)) return {true, 0, std::move(became->lock)};
  const auto& handed = std::get<instance::HandOverResult>(claim);
  switch (handed.kind) {
  // The running instance carried the message out, whatever it made of it (a
  // device it does not know opens its main window).
  case Kind::Answered:
    // The instance refused the message: its reason is printed and the start ends with
    // kExitNotDone; any other answer ends with status 0.
    if (handed.answer.kind == instance::Answer::Kind::NotDone) {
      return ends(instance::kExitNotDone, handed.answer.reason);
    }
    return {false, 0, std::nullopt};
  case Kind::Unreachable:
    // A tdw start without a URL had nothing to deliver, so an instance that cannot be reached is
    // no failure for it.
    if (message.isEmpty()) return {false, 0, std::nullopt}; // nothing to hand over
    return ends(instance::kExitUnreachable, instance::unreachableText(handed.error));
  case Kind::NotRunning:
  case Kind::NoLock:
    // Without a known lock path the report names an empty path.
    return ends(instance::kExitNoLock, instance::noLockText(instance::lockPath().value_or(""), handed.error));
  case Kind::NotTaken:
  case Kind::Unanswered:
  // These three kinds reach the no-answer ending after the switch.
  case Kind::EndedUnanswered: break;
  }
  return ends(instance::kExitNoAnswer, instance::noAnswerText(handed.kind, instance::kUsualWaits));
}

void listenForOtherStarts(SingleInstance& instance, const InstanceStart& start) {
  if (!start.lock) return;
  int error = 0;
  if (!instance.listen(*start.lock, &error)) {
    say("Tidewell nimmt keine Aufträge anderer Starts an: " + instance::noSocketReason(error));
  } else if (const int unsaid = instance.wordError(); unsaid != 0) {
    say(instance::unsaidSocketText(start.lock->path(), unsaid));
  }
}

void stopReportingToTdw() {
  // If /dev/null cannot be opened, standard error stays where it was.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  // Flushed first so text already buffered still reaches tdw before the descriptor is replaced.
  std::fflush(stderr);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

} // namespace tdw::app
