// The installer of the command-line program with candidate folders inside a
// temporary folder (never the real /usr/local/bin), a temporary home and its
// own PATH value.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "settings/cli_installer.h"

namespace tdw::app::testing {
namespace {

class CliInstaller : public ::testing::Test {
 protected:
  // The layout under the temporary root is app/tdw as the program, plus two candidate folders that
  // SetUp only names and does not create. Each test decides which of them exist.
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // The program, inside an application folder.
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("app")));
    source_ = path("app/tdw");
    writeFile(source_, "#!/bin/sh\n");
    system_bin_ = path("usr/local/bin");
    home_bin_ = path("home/.local/bin");
  }

  QString path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
  static void writeFile(const QString& file, const QByteArray& content) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
  }
  // Candidates are tried in this order, system folder first. An empty search path counts as a PATH
  // that lacks the home folder.
  CLIInstaller::Setup setup(const QString& search_path = {}) const {
    return {source_, {system_bin_, home_bin_}, search_path};
  }
  // symLinkTarget gives an empty string when the path is not a link, so a comparison with source_
  // also fails for a plain file.
  static QString linkTarget(const QString& link) { return QFileInfo(link).symLinkTarget(); }

  QTemporaryDir root_;
  QString source_;
  QString system_bin_;
  QString home_bin_;
};

TEST_F(CliInstaller, MissingProgramChangesNothing) {
  CLIInstaller::Setup s = setup();
  s.source = path("app/none");
  EXPECT_EQ(CLIInstaller::install(s), QStringLiteral("tdw-Programm fehlt im Programmordner."));
  EXPECT_FALSE(QFileInfo::exists(home_bin_));
  EXPECT_FALSE(QFileInfo::exists(path("home/.local")));
}

// Only an existing system folder is used. The text has no PATH hint here, even though the search
// path is empty.
TEST_F(CliInstaller, FirstExistingFolderTakesTheLinkWithoutHint) {
  ASSERT_TRUE(QDir().mkpath(system_bin_));
  EXPECT_EQ(CLIInstaller::install(setup()),
            QStringLiteral("Installiert: ") + system_bin_ + QStringLiteral("/tdw"));
  EXPECT_EQ(linkTarget(system_bin_ + QStringLiteral("/tdw")), source_);
  // The home folder is not created when an earlier folder took the link.
  EXPECT_FALSE(QFileInfo::exists(path("home/.local")));
}

// The system folder is skipped rather than created, while home/.local/bin is created with its
// parents. startsWith is used because the empty PATH adds the hint after the installed path.
TEST_F(CliInstaller, MissingSystemFolderIsNeverCreatedAndHomeBinIsMadeWithItsParents) {
  const QString text = CLIInstaller::install(setup());
  EXPECT_FALSE(QFileInfo::exists(system_bin_));
  EXPECT_TRUE(QFileInfo(home_bin_).isDir());
  EXPECT_EQ(linkTarget(home_bin_ + QStringLiteral("/tdw")), source_);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Installiert: ") + home_bin_ + QStringLiteral("/tdw")));
}

// PATH is split on ':' and entries must equal the home folder exactly. Empty entries, as in "::",
// are harmless, but a trailing slash does not count as a match, and an empty PATH always gets the
// hint.
TEST_F(CliInstaller, PathHintForHomeBinUnlessPathListsItExactly) {
  const QString installed = QStringLiteral("Installiert: ") + home_bin_ + QStringLiteral("/tdw");
  const QString hint =
      installed + QStringLiteral(" – ") + home_bin_ + QStringLiteral(" ggf. zum PATH hinzufügen.");
  const struct {
    QString search_path;
    QString expected;
  } cases[] = {
      {QStringLiteral("/usr/bin:") + home_bin_ + QStringLiteral(":/bin"), installed},
      {QStringLiteral("::") + home_bin_, installed},
      {home_bin_ + QStringLiteral("/"), hint},
      {QStringLiteral("/usr/bin:/bin"), hint},
      {QString(), hint},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLIInstaller::install(setup(c.search_path)), c.expected) << c.search_path.toStdString();
  }
}

TEST_F(CliInstaller, AnOldLinkIsReplacedAndInstallingTwiceGivesTheSameText) {
  ASSERT_TRUE(QDir().mkpath(home_bin_));
  const QString link = home_bin_ + QStringLiteral("/tdw");
  // The old link points at a path that does not exist, so it is a dangling link that must still be
  // recognised and replaced.
  ASSERT_TRUE(QFile::link(path("old/place/tdw"), link));
  const QString first = CLIInstaller::install(setup(home_bin_));
  EXPECT_EQ(linkTarget(link), source_);
  // A second install over a correct link gives the same text and target.
  EXPECT_EQ(CLIInstaller::install(setup(home_bin_)), first);
  EXPECT_EQ(linkTarget(link), source_);
  // No temporary link is left behind.
  EXPECT_EQ(QDir(home_bin_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("tdw")});
}

// An existing regular file or folder named tdw is never overwritten. With both candidates blocked,
// no folder qualifies and the installer falls back to the manual-command text.
TEST_F(CliInstaller, AFileOrFolderNamedTdwIsLeftAloneAndTheNextFolderIsTried) {
  ASSERT_TRUE(QDir().mkpath(system_bin_));
  ASSERT_TRUE(QDir().mkpath(home_bin_));
  // Another program of that name in the first folder, a folder in the second.
  writeFile(system_bin_ + QStringLiteral("/tdw"), "another program");
  ASSERT_TRUE(QDir().mkpath(home_bin_ + QStringLiteral("/tdw/inside")));

  const QString text = CLIInstaller::install(setup());
  EXPECT_TRUE(text.startsWith(QStringLiteral("Kein beschreibbares bin-Verzeichnis gefunden.")));
  QFile program(system_bin_ + QStringLiteral("/tdw"));
  ASSERT_TRUE(program.open(QIODevice::ReadOnly));
  // The other program's content is unchanged byte for byte.
  EXPECT_EQ(program.readAll(), QByteArray("another program"));
  EXPECT_TRUE(QFileInfo(home_bin_ + QStringLiteral("/tdw/inside")).isDir());

  // With the second folder free, the link goes there.
  ASSERT_TRUE(QDir(home_bin_ + QStringLiteral("/tdw")).removeRecursively());
  // Once the folder is removed, the home candidate is free again. Passing home_bin_ as the search
  // path avoids the hint suffix in the prefix check.
  EXPECT_TRUE(
      CLIInstaller::install(setup(home_bin_)).startsWith(QStringLiteral("Installiert: ") + home_bin_));
}

// home/.local/bin exists but as a file, and the system folder is missing, so neither candidate can
// take the link.
TEST_F(CliInstaller, HomeBinThatIsAFileIsSkipped) {
  ASSERT_TRUE(QDir().mkpath(path("home/.local")));
  writeFile(home_bin_, "not a folder");
  EXPECT_TRUE(
      CLIInstaller::install(setup()).startsWith(QStringLiteral("Kein beschreibbares bin-Verzeichnis")));
}

// Each path is wrapped in single quotes, and every inner quote becomes '\'' (close, escaped quote,
// reopen). For example, it's becomes 'ROOT/it'\''s/tdw', where ROOT is the temporary root.
TEST_F(CliInstaller, ManualCommandQuotesThePathForTheShell) {
  const struct {
    QString folder;
    QString quoted;
  } cases[] = {
      {QStringLiteral("plain"), QStringLiteral("'%1/plain/tdw'")},
      {QStringLiteral("with space"), QStringLiteral("'%1/with space/tdw'")},
      {QStringLiteral("it's"), QStringLiteral("'%1/it'\\''s/tdw'")},
      {QStringLiteral("x'; rm -rf ~; '"), QStringLiteral("'%1/x'\\''; rm -rf ~; '\\''/tdw'")},
  };
  for (const auto& c : cases) {
    const QString folder = path(c.folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/tdw"), "#!/bin/sh\n");
    // The only candidate is a file, so nothing can take the link.
    const CLIInstaller::Setup s{folder + QStringLiteral("/tdw"), {source_}, {}};
    const QString text = CLIInstaller::install(s);
    EXPECT_EQ(text, QStringLiteral("Kein beschreibbares bin-Verzeichnis gefunden. Manuell: sudo ln -sf ") +
                        c.quoted.arg(root_.path()) + QStringLiteral(" /usr/local/bin/tdw"));
    // The shell reads the quoted word back as the path, nothing more.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s|' ") + c.quoted.arg(root_.path())});
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), s.source + QLatin1Char('|'));
  }
}

// A suite of its own: root writes into a read-only folder, so it skips there.
class CliInstallerUnprivileged : public CliInstaller {};

TEST_F(CliInstallerUnprivileged, ReadOnlyFolderIsPassedOver) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  ASSERT_TRUE(QDir().mkpath(system_bin_));
  // Mode 0555 lets the owner read and enter the system folder but not create the link there, so
  // the installer must move on to the home folder.
  ASSERT_EQ(::chmod(QFile::encodeName(system_bin_).constData(), 0555), 0);
  EXPECT_TRUE(CLIInstaller::install(setup()).startsWith(QStringLiteral("Installiert: ") + home_bin_));
  EXPECT_FALSE(QFileInfo::exists(system_bin_ + QStringLiteral("/tdw")));
  ::chmod(QFile::encodeName(system_bin_).constData(), 0755);
}

// The standard setup fixes the two candidates in this order and takes the search path from the
// current PATH.
TEST_F(CliInstaller, StandardSetupUsesTheProgramFolderAndTheHome) {
  const CLIInstaller::Setup s = CLIInstaller::standardSetup();
  EXPECT_TRUE(s.source.endsWith(QStringLiteral("/tdw")));
  EXPECT_EQ(s.candidates, (std::vector<QString>{QStringLiteral("/usr/local/bin"),
                                                QDir::homePath() + QStringLiteral("/.local/bin")}));
  EXPECT_EQ(s.search_path, qEnvironmentVariable("PATH"));
}

} // namespace
} // namespace tdw::app::testing
