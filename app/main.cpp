// Tidewell: one running instance per configuration; a second launch hands
// its URL to the running one, waits for its answer and exits.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>
#include <optional>

#include "desktop/display_opening.h"
#include "desktop/instance_start.h"
#include "desktop/single_instance.h"
#include "model/app_model.h"
#include "model/core_starter.h"
#include "shell/real_model_parts.h"
#include "shell/resources.h"
#include "shell/tidewell_app.h"
#include "shell/window_grabs.h"

namespace {

// Standard dialogs and buttons in German, like the rest of the application.
void installGermanTranslations(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  }
}

// The URL given on the command line (the desktop file's %u), if any.
std::optional<QString> urlArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return QString::fromLocal8Bit(argv[i]);
  }
  return std::nullopt;
}

// "--started-by-tdw": tdw started the program, and reads its standard
// error until it runs. Without a URL it has nothing to hand over to an
// instance that runs: tdw hands its URL over once the instance listens.
bool startedByTdwArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--started-by-tdw") == 0) return true;
  }
  return false;
}

} // namespace

int main(int argc, char** argv) {
  // A second launch hands its URL (or "open") to the running instance
  // before anything else starts: it must not touch the configuration.
  const std::optional<QString> url = urlArgument(argc, argv);
  const bool startedByTdw = startedByTdwArgument(argc, argv);
  tdw::app::InstanceStart start = tdw::app::claimInstance(url, startedByTdw);
  if (!start.runs) return start.exitStatus;
  // The lock is this process's until it ends, whatever still runs while it
  // winds down.
  start.lock->keepUntilExit();
  // The core starts while Qt does, and the windows do not wait for it.
  tdw::app::CoreStarter core;

  QApplication::setOrganizationName(QStringLiteral("Tidewell"));
  QApplication::setApplicationName(QStringLiteral("Tidewell"));
  QApplication::setApplicationVersion(QStringLiteral(TDW_APP_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("app.tidewell.Tidewell"));
  std::optional<tdw::app::DisplayOpening> opening(std::in_place);
  QApplication app(argc, argv);
  opening.reset();
  app.setQuitOnLastWindowClosed(false);
  tdw::app::initResources();
  app.setWindowIcon(QIcon(QStringLiteral(":/app.tidewell.Tidewell.svg")));
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  }
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  installGermanTranslations(app);

  // Other starts wait for this one to listen: only now, with the graphical
  // session open, can it carry out what they hand over.
  tdw::app::SingleInstance instance;
  tdw::app::listenForOtherStarts(instance, start);
  if (startedByTdw) tdw::app::stopReportingToTdw();

  const auto model = tdw::app::AppModel::create(tdw::app::realModelParts({}));
  core.whenReady(*model, [&model = *model](tdw::app::AppModel::CoreStart started) {
    model.takeCore(std::move(started));
  });
  tdw::app::TidewellApp tidewell(*model);
  QObject::connect(&instance, &tdw::app::SingleInstance::received, &tidewell,
                   &tdw::app::TidewellApp::handleMessage);
  tidewell.start(url);
  // The end-to-end tests' check that the screen shows what the windows draw.
  const auto grabs = tdw::app::WindowGrabs::fromEnvironment();
  return QApplication::exec();
}
