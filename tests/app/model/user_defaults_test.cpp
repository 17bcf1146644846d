// Preferences written to a settings file that cannot take them: the toast's
// text names the failure with the system's reason, and the value reads back
// as the file holds it, in this process too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "model/user_defaults.h"
#include "support/file_size_limit.h"

namespace tdw::app::testing {
namespace {

QString settingsFile() { return QSettings().fileName(); }
QString settingsFolder() { return QFileInfo(settingsFile()).absolutePath(); }

QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Removes whatever lies at `path`: a file or a folder with its content.
void removeAt(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) {
    QDir(path).removeRecursively();
  } else if (info.exists()) {
    QFile::remove(path);
  }
}

class UserDefaultsWrite : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() {
    removeAt(settingsFile());
    removeAt(settingsFolder());
    QSettings().clear();
  }
};

// As on a full disk: the file stays as it was and readable, and nothing the
// probe or QSettings made is left beside it.
TEST_F(UserDefaultsWrite, AFileThatCannotGrowKeepsTheStoredValues) {
  ASSERT_EQ(defaults::setBool(defaults::kNotifyFavorites, true), std::nullopt);
  ASSERT_EQ(defaults::setText(defaults::kHotkey, QStringLiteral("controlOptionC")), std::nullopt);
  const QString stored = fileText(settingsFile());
  ASSERT_TRUE(stored.contains(QStringLiteral("notifyFavorites=true"))) << stored.toStdString();

  const std::string too_big = "Einstellungen nicht gespeichert: Datei zu groß (Code 27)";
  {
    FileSizeLimit limit(16);
    EXPECT_EQ(defaults::setBool(defaults::kNotifyFavorites, false), too_big);
    EXPECT_EQ(defaults::setText(defaults::kHotkey, QStringLiteral("off")), too_big);
    // A key that was absent stays absent: its fallback reads.
    EXPECT_EQ(defaults::setBool(defaults::kShowDockIcon, false), too_big);
  }
  EXPECT_TRUE(defaults::boolValue(defaults::kNotifyFavorites));
  EXPECT_EQ(defaults::textValue(defaults::kHotkey), QStringLiteral("controlOptionC"));
  EXPECT_TRUE(defaults::boolValue(defaults::kShowDockIcon));
  // What QSettings writes later holds the stored values, not the refused ones.
  QSettings().sync();
  EXPECT_EQ(fileText(settingsFile()), stored);
  EXPECT_EQ(QDir(settingsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(settingsFile()).fileName()});

  EXPECT_EQ(defaults::setBool(defaults::kNotifyFavorites, false), std::nullopt);
  EXPECT_FALSE(defaults::boolValue(defaults::kNotifyFavorites, true));
  EXPECT_TRUE(fileText(settingsFile()).contains(QStringLiteral("notifyFavorites=false")));
}

TEST_F(UserDefaultsWrite, AnObstacleInThePathGivesItsReason) {
  const struct {
    const char* what;
    std::function<void()> block;
    const char* toast;
  } cases[] = {
      {"the settings file is a folder", [] { QDir().mkpath(settingsFile()); },
       "Einstellungen nicht gespeichert: Ist ein Ordner (Code 21)"},
      {"the settings folder is a file",
       [] {
         QDir().mkpath(QFileInfo(settingsFolder()).absolutePath());
         QFile blocker(settingsFolder());
         ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
       },
       "Einstellungen nicht gespeichert: Ist kein Ordner (Code 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.block();
    EXPECT_EQ(defaults::setBool(defaults::kNotifyFavorites, true), std::string(c.toast));
    EXPECT_FALSE(defaults::boolValue(defaults::kNotifyFavorites));
    reset();
    EXPECT_EQ(defaults::setBool(defaults::kNotifyFavorites, true), std::nullopt);
    EXPECT_TRUE(defaults::boolValue(defaults::kNotifyFavorites));
    reset();
  }
}

// Permission bits do not stop the root user. A suite of its own: it skips
// when run as root.
class UserDefaultsWriteUnprivileged : public UserDefaultsWrite {};

TEST_F(UserDefaultsWriteUnprivileged, AFolderWithoutWriteAccessSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "the root user may write into a read-only folder";
  ASSERT_EQ(defaults::setBool(defaults::kNotifyFavorites, true), std::nullopt);
  ASSERT_TRUE(QFile::setPermissions(settingsFolder(), QFile::ReadOwner | QFile::ExeOwner));
  ASSERT_TRUE(QFile::setPermissions(settingsFile(), QFile::ReadOwner));
  EXPECT_EQ(defaults::setBool(defaults::kNotifyFavorites, false),
            "Einstellungen nicht gespeichert: Keine Berechtigung (Code 13)");
  EXPECT_TRUE(defaults::boolValue(defaults::kNotifyFavorites));
  ASSERT_TRUE(QFile::setPermissions(settingsFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace
} // namespace tdw::app::testing
