// The main of every UI test program: a QApplication on the offscreen
// platform (unless the test runs under a real X server), with the user's
// folders (configuration, cache, runtime) in a fresh temporary home, so that
// no test touches the real user's settings, keyring or sockets. A run that
// skipped a test and failed none ends with the status ctest reads as
// skipped (support/skipped_tests.h).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "shell/resources.h"
#include "support/skipped_tests.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  const QDir root(home.path());
  for (const char* folder : {"config", "cache", "runtime", "data"}) root.mkpath(QLatin1String(folder));
  ::chmod(root.filePath(QStringLiteral("runtime")).toLocal8Bit().constData(), 0700);
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")).toLocal8Bit());

  QApplication::setOrganizationName(QStringLiteral("Tidewell"));
  QApplication::setApplicationName(QStringLiteral("Tidewell"));
  QApplication app(argc, argv);
  tdw::app::initResources();
  ::testing::InitGoogleTest(&argc, argv);
  return tdw::test::run_all_tests(argv[0]);
}
