#include "desktop/display_opening.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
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

void whileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // What Qt said goes first, as it would have printed it: it names the
    // cause (no X server there, a platform plugin that is missing or fails
    // to load), and the German line closes it.
    passOn(takeHeld());
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, text)));
    const std::string line = instance::noGraphicalSessionText();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::_Exit(instance::kExitNoGraphicalSession);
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
