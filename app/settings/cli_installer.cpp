#include "settings/cli_installer.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

namespace tdw::app {
namespace {

constexpr QLatin1String kLocalBinSuffix(".local/bin");

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The word between single quotes, each quote inside written as '\'' — the
// core's shell quoting for one word (which leaves words of only harmless
// characters bare; here the word is always quoted, as the manual command
// has always been shown).
QString shellQuoted(const QString& word) {
  QString quoted = word;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool onSearchPath(const QString& folder, const QString& search_path) {
  const QStringList pieces = search_path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  return pieces.contains(folder);
}

// Puts a link to `source` at `target`: made under a temporary name in the
// same folder, then renamed over the target, so an old link is replaced in
// one step. Anything at the target other than a symbolic link stays and the
// link is not made.
bool placeLink(const QString& source, const QString& folder, const QString& target) {
  struct stat existing {};
  if (::lstat(encoded(target).constData(), &existing) == 0 && !S_ISLNK(existing.st_mode)) return false;

  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString temporary = QDir(folder).filePath(
        QStringLiteral(".tdw-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    if (::symlink(encoded(source).constData(), encoded(temporary).constData()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0) {
      ::unlink(encoded(temporary).constData());
      return false;
    }
    return true;
  }
  return false;
}

} // namespace

CLIInstaller::Setup CLIInstaller::standardSetup() {
  Setup setup;
  setup.source = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tdw"));
  setup.candidates = {QStringLiteral("/usr/local/bin"),
                      QDir::homePath() + QLatin1Char('/') + kLocalBinSuffix};
  setup.search_path = qEnvironmentVariable("PATH");
  return setup;
}

QString CLIInstaller::install() { return install(standardSetup()); }

QString CLIInstaller::install(const Setup& setup) {
  if (!QFileInfo::exists(setup.source)) return QStringLiteral("tdw-Programm fehlt im Programmordner.");

  for (const QString& folder : setup.candidates) {
    const bool local_bin = folder.endsWith(kLocalBinSuffix);
    struct stat info {};
    if (::stat(encoded(folder).constData(), &info) != 0) {
      if (!local_bin) continue;
      // A failure shows in the writability test below.
      QDir().mkpath(folder);
    } else if (!S_ISDIR(info.st_mode)) {
      continue;
    }
    if (::access(encoded(folder).constData(), W_OK) != 0) continue;

    const QString target = QDir(folder).filePath(QStringLiteral("tdw"));
    if (!placeLink(setup.source, folder, target)) continue;

    QString text = QStringLiteral("Installiert: ") + target;
    if (local_bin && !onSearchPath(folder, setup.search_path)) {
      text += QStringLiteral(" – ") + folder + QStringLiteral(" ggf. zum PATH hinzufügen.");
    }
    return text;
  }
  return QStringLiteral("Kein beschreibbares bin-Verzeichnis gefunden. Manuell: sudo ln -sf ") +
         shellQuoted(setup.source) + QStringLiteral(" /usr/local/bin/tdw");
}

} // namespace tdw::app
