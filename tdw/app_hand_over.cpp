#include "app_hand_over.h"

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

#include "instance/hand_over.h"
#include "instance/lock.h"
#include "instance/paths.h"
#include "instance/protocol.h"
#include "instance/start_status.h"
#include "started_application.h"

namespace tdw::helper {
namespace {

using Kind = HandOverResult::Kind;
using Clock = std::chrono::steady_clock;
using Handed = instance::HandOverResult::Kind;

constexpr std::chrono::milliseconds kPollEvery{20};

HandOverResult failed(std::string problem) { return {Kind::Failed, std::move(problem)}; }

// `waited`: how long tdw waited for it, from its own start on.
std::string notReportedText(std::chrono::milliseconds waited) {
  return "Tidewell wurde gestartet, hat sich aber nicht innerhalb von " +
         std::to_string(std::chrono::ceil<std::chrono::seconds>(waited).count()) + " Sekunden gemeldet.";
}

// The application tdw starts while nobody holds the lock, at most once, and
// how it fares.
class Starter {
 public:
  // `argument`: the URL, when the application gets it as its argument.
  explicit Starter(std::string argument) : argument_(std::move(argument)) {}

  // Asked on every turn in which nobody holds the lock: starts the
  // application the first time, then watches it. Stop once it cannot be
  // started or has ended (problem() says why when it failed).
  instance::WhileFree whileFree() {
    if (!app_) {
      if (tried_) return instance::WhileFree::Stop;
      tried_ = true;
      app_ = StartedApplication::start(argument_, problem_);
      return app_ ? instance::WhileFree::TryAgain : instance::WhileFree::Stop;
    }
    const auto status = app_->ended();
    if (!status) return instance::WhileFree::TryAgain;
    // 0: it found an instance that started meanwhile. Given the URL, it
    // handed it over to that one; without, that one has gone again.
    if (!isSuccess(*status)) {
      problem_ = app_->whyItEnded(*status);
    } else if (argument_.empty()) {
      problem_ = "Tidewell wurde gestartet, hat den Auftrag aber nicht angenommen.";
    }
    return instance::WhileFree::Stop;
  }

  bool started() const { return app_.has_value(); }
  pid_t pid() const { return app_ ? app_->pid() : -1; }
  // Its status once it has ended.
  std::optional<int> ended() { return app_ ? app_->ended() : std::nullopt; }
  std::string whyItEnded(int status) const { return app_->whyItEnded(status); }
  const std::string& problem() const { return problem_; }

  static bool isSuccess(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

 private:
  const std::string argument_;
  bool tried_ = false;
  std::optional<StartedApplication> app_;
  std::string problem_;
};

HandOverResult fromAnswer(const instance::Answer& answer) {
  switch (answer.kind) {
  case instance::Answer::Kind::Done: break;
  case instance::Answer::Kind::DeviceNotFound: return {Kind::DeviceNotFound, {}};
  case instance::Answer::Kind::NoDeviceList: return {Kind::NoDeviceList, answer.reason};
  case instance::Answer::Kind::NotDone: return failed(answer.reason);
  }
  return {};
}

// What a hand-over over the socket came to; `starter` is the application
// tdw started for it, if any.
HandOverResult outcome(const instance::HandOverResult& handed, const std::string& lock_path, Starter& starter) {
  switch (handed.kind) {
  case Handed::Answered: return fromAnswer(handed.answer);
  case Handed::NotRunning: return failed(starter.problem().empty() ? "Tidewell läuft nicht." : starter.problem());
  case Handed::NotTaken:
    if (starter.started()) {
      const auto status = starter.ended();
      if (!status) return failed(notReportedText(instance::kUsualWaits.reach));
      if (!Starter::isSuccess(*status)) return failed(starter.whyItEnded(*status));
    }
    break;
  case Handed::Unanswered:
  case Handed::EndedUnanswered: break;
  case Handed::Unreachable: return failed(instance::unreachableText(handed.error));
  case Handed::NoLock: return failed(instance::noLockText(lock_path, handed.error));
  }
  return failed(instance::noAnswerText(handed.kind, instance::kUsualWaits));
}

// The application listens: the URL goes over its socket, to one that runs
// or to the one tdw starts without it.
HandOverResult overTheSocket(const std::string& url, const std::string& lock_path) {
  Starter starter{std::string()};
  const instance::HandOverResult handed = instance::handOver(
      url, instance::kUsualWaits, [&starter](instance::InstanceLock&&) { return starter.whileFree(); });
  return outcome(handed, lock_path, starter);
}

// No socket can be had: the application tdw starts gets the URL as its
// argument, and has it once it holds the lock and has said so in the lock
// file (its window is open then). Should another start take the lock
// first, the application hands its URL to that one as any second launch
// does, and its status says how that went.
HandOverResult asTheArgument(const std::string& url, const std::string& lock_path) {
  Starter starter(url);
  const auto deadline = Clock::now() + instance::kUsualWaits.reach;
  // While another start holds the lock, the application waits for that one
  // as long as any start does, then ends.
  const std::chrono::milliseconds handing_on = instance::kUsualWaits.reach + instance::kUsualWaits.answer;
  const auto handed_on = deadline + handing_on;
  for (;;) {
    instance::LockAttempt attempt = instance::InstanceLock::take(lock_path);
    switch (attempt.outcome) {
    case instance::InstanceLock::Outcome::Taken:
      attempt.lock.reset();
      if (starter.whileFree() == instance::WhileFree::Stop) {
        return starter.problem().empty() ? HandOverResult{} : failed(starter.problem());
      }
      break;
    case instance::InstanceLock::Outcome::Unavailable:
      return failed(instance::noLockText(lock_path, attempt.error));
    case instance::InstanceLock::Outcome::HeldElsewhere: {
      if (!starter.started()) return outcome(instance::handOver(url, instance::kUsualWaits), lock_path, starter);
      const auto holder = instance::readHolder(lock_path);
      if (holder && holder->pid == starter.pid()) return {};
      // Another start holds it: the application hands the URL over to that
      // one within its own waits, and ends.
      if (const auto status = starter.ended()) {
        return Starter::isSuccess(*status) ? HandOverResult{} : failed(starter.whyItEnded(*status));
      }
      if (Clock::now() >= handed_on) return failed(notReportedText(instance::kUsualWaits.reach + handing_on));
      std::this_thread::sleep_for(kPollEvery);
      continue;
    }
    }
    if (Clock::now() >= deadline) return failed(notReportedText(instance::kUsualWaits.reach));
    std::this_thread::sleep_for(kPollEvery);
  }
}

} // namespace

HandOverResult handToApplication(const std::string& url) {
  if (url.size() > instance::kMaxLine) return failed("Der Gerätename ist zu lang.");
  const auto lock_path = instance::lockPath();
  if (!lock_path) return failed(instance::noLockText({}, 0));
  if (instance::socketPathFor(*lock_path)) return overTheSocket(url, *lock_path);
  return asTheArgument(url, *lock_path);
}

} // namespace tdw::helper
