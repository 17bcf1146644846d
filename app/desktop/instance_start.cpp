#include "desktop/instance_start.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <variant>

#include "desktop/single_instance.h"
#include "instance/claim.h"
#include "instance/start_status.h"
#include "system_errors/error_text.h"

namespace tdw::app {
namespace {

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::string whyUnguarded(int error) {
  if (error == 0) return "Es gibt keinen privaten Laufzeitordner.";
  if (error == ENAMETOOLONG) return "Der Pfad des Laufzeitordners ist für den Socket zu lang.";
  return "Die Sperrdatei lässt sich nicht anlegen (" + system_errors::describe(error) + ").";
}

} // namespace

InstanceStart claimInstance(const std::optional<QString>& url, bool noAction) {
  const QByteArray message = noAction ? QByteArray() : url.value_or(QStringLiteral("open")).toUtf8();
  instance::Claim claim = instance::claimOrHandOver(
      std::string_view(message.constData(), static_cast<std::size_t>(message.size())), instance::kUsualWaits);

  if (auto* became = std::get_if<instance::BecameInstance>(&claim)) return {true, 0, std::move(became->lock)};
  if (const auto* unguarded = std::get_if<instance::Unguarded>(&claim)) {
    say("Tidewell läuft ohne Schutz vor einem zweiten Start: " + whyUnguarded(unguarded->error));
    return {true, 0, std::nullopt};
  }
  // The running instance has the message: whatever it made of it (a device
  // it does not know opens its main window), this start is done.
  const auto& handed = std::get<instance::HandOverResult>(claim);
  if (handed.kind == instance::HandOverResult::Kind::Answered) return {false, 0, std::nullopt};
  say(instance::noAnswerText(handed.kind, instance::kUsualWaits));
  return {false, instance::kExitNoAnswer, std::nullopt};
}

void listenForOtherStarts(SingleInstance& instance, const InstanceStart& start) {
  if (!start.lock) return;
  int error = 0;
  if (instance.listen(*start.lock, &error)) return;
  say(error == 0 ? "Tidewell nimmt keine Aufträge anderer Starts an: Es gibt keinen privaten Laufzeitordner."
                 : "Tidewell nimmt keine Aufträge anderer Starts an: Der Socket lässt sich nicht anlegen (" +
                       system_errors::describe(error) + ").");
}

} // namespace tdw::app
