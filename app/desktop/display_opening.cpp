#include "desktop/display_opening.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "instance/start_status.h"

namespace tdw::app {
namespace {

// One message of Qt's, copied, for later.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

std::mutex held_mutex;
std::vector<HeldMessage> held;
// Qt's handler before ours; Qt gives its default one when none was set.
QtMessageHandler previous = nullptr;

std::vector<HeldMessage> takeHeld() {
  std::vector<HeldMessage> messages;
  const std::lock_guard lock(held_mutex);
  messages.swap(held);
  return messages;
}

void passOn(const std::vector<HeldMessage>& messages) {
  for (const HeldMessage& m : messages) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(), m.category.c_str());
    previous(m.type, context, m.text);
  }
}

// Qt's text without control characters: it names what came from outside
// (the platform's name), and the line goes to a terminal.
std::string plain(const QString& text) {
  QString shown;
  for (const QChar c : text) {
    if (c.category() != QChar::Other_Control) shown += c;
  }
  return shown.toStdString();
}

// The name between the first pair of quotes after `lead`, when the text
// holds it.
std::optional<QString> quotedAfter(const QString& text, QLatin1String lead) {
  const qsizetype at = text.indexOf(lead);
  if (at < 0) return std::nullopt;
  const qsizetype open = text.indexOf(QLatin1Char('"'), at + lead.size());
  const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('"'), open + 1);
  if (close < 0) return std::nullopt;
  return text.mid(open + 1, close - open - 1);
}

struct StartFailure {
  int status;
  std::string line;
};

// Why Qt could not start, from what it said before its fatal message: a
// display it could not connect to (the platform's own message), a platform
// plugin that is not installed or does not load, or anything else.
StartFailure whyQtFailed(const std::vector<HeldMessage>& messages, const QString& fatal) {
  for (const HeldMessage& m : messages) {
    if (m.text.contains(QLatin1String("could not connect to display")) ||
        m.text.contains(QLatin1String("Failed to create wl_display")) ||
        m.text.contains(QLatin1String("Failed to create wayland connection"))) {
      return {instance::kExitNoGraphicalSession, instance::noGraphicalSessionText()};
    }
  }
  for (const HeldMessage& m : messages) {
    if (const auto name = quotedAfter(m.text, QLatin1String("Could not find the Qt platform plugin"))) {
      return {instance::kExitStartFailed,
              "Tidewell kann nicht starten: Das Qt-Plattformmodul „" + plain(*name) + "“ ist nicht installiert."};
    }
    if (const auto name = quotedAfter(m.text, QLatin1String("Could not load the Qt platform plugin"))) {
      return {instance::kExitStartFailed,
              "Tidewell kann nicht starten: Das Qt-Plattformmodul „" + plain(*name) + "“ lässt sich nicht laden."};
    }
  }
  const QString first_line = fatal.section(QLatin1Char('\n'), 0, 0).trimmed();
  return {instance::kExitStartFailed, "Tidewell kann nicht starten: Qt meldet „" + plain(first_line) + "“."};
}

void whileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // What Qt said goes first, as it would have printed it: it names the
    // cause (no X server there, a platform plugin that is missing or fails
    // to load), and the German line closes it.
    const std::vector<HeldMessage> messages = takeHeld();
    passOn(messages);
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, text)));
    const StartFailure failure = whyQtFailed(messages, text);
    std::fprintf(stderr, "%s\n", failure.line.c_str());
    std::_Exit(failure.status);
  }
  const auto copy = [](const char* s) { return s != nullptr ? std::string(s) : std::string(); };
  const std::lock_guard lock(held_mutex);
  held.push_back({type, copy(context.file), copy(context.function), copy(context.category), context.line, text});
}

} // namespace

DisplayOpening::DisplayOpening() { previous = qInstallMessageHandler(&whileOpening); }

DisplayOpening::~DisplayOpening() {
  qInstallMessageHandler(previous);
  passOn(takeHeld());
}

} // namespace tdw::app
