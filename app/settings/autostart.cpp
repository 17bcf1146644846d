/*
 * Manages the user's XDG autostart entry for the application. setEnabled(true) builds the entry
 * with entryText and writes it through makeFolder and replaceFile. setEnabled(false) unlinks the
 * entry, and isEnabled reads it back, with Hidden=true counting as off. Failures come back as the
 * system's error text, and none means success.
 */
#include "settings/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <cerrno>
#include <cstdlib>

#include "system_errors/error_text.h"

namespace tdw::app::autostart {
namespace {

constexpr char kEntryName[] = "app.tidewell.Tidewell.desktop";

// The characters after which an Exec argument must be quoted.
bool isReserved(QChar c) {
  // Space, tab, newline, both quotes, backslash and the shell operators; any one of them in the
  // program path makes execValue quote the whole argument.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  return reserved.contains(c);
}

QString systemError(int error) { return QString::fromStdString(system_errors::describe(error)); }

// Creates the folder and its missing parents; none or the reason it failed.
std::optional<QString> makeFolder(const QString& path) {
  QFileInfo info(path);
  if (info.isDir()) return std::nullopt;
  // Something that exists but is no folder is reported as ENOTDIR instead of attempting mkdir.
  if (info.exists()) return systemError(ENOTDIR);
  const QString parent = info.absolutePath();
  // The absolute path of "/" is itself, which ends the recursion up the parent chain.
  if (parent != path) {
    if (auto failed = makeFolder(parent)) return failed;
  }
  // New folders are private to the user (0700); EEXIST is accepted for a folder another process
  // made in the meantime.
  if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
    return systemError(errno);
  }
  return std::nullopt;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`, so
// that a reader sees the old entry or the whole new one; none or the reason
// it failed.
std::optional<QString> replaceFile(const QString& path, const QByteArray& bytes) {
  QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return systemError(errno);
  // mkostemp creates the file as 0600, and this widens it to the usual 0644 for a desktop entry.
  int error = ::fchmod(fd, 0644) == 0 ? 0 : errno;
  // The loop stops at the first error; later steps are skipped once `error` is set.
  for (qsizetype done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n > 0) {
      done += n;
    } else if (n == 0) {
      error = EIO;
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // The descriptor is always closed, but its error counts only when nothing failed before.
  if (::close(fd) != 0 && error == 0) error = errno;
  // Renaming within one folder replaces the entry in a single step, so readers never see a
  // half-written file.
  if (error == 0 && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) error = errno;
  if (error == 0) return std::nullopt;
  ::unlink(temp.constData());
  return systemError(error);
}

} // namespace

QString entryPath() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // With the usual config location this is ~/.config/autostart/app.tidewell.Tidewell.desktop.
  return QDir(config).filePath(QStringLiteral("autostart/") + QLatin1String(kEntryName));
}

QString execValue(const QString& program) {
  // An empty program is quoted too, giving `""` instead of an empty Exec.
  bool quote = program.isEmpty();
  for (QChar c : program) quote = quote || isReserved(c);
  // The Exec level: quoted when needed, where a backslash goes before each
  // double quote, backquote, dollar sign and backslash; every % doubled.
  QString argument;
  for (QChar c : program) {
    // Escapes apply only inside quotes: "/x $y" becomes "\"/x \$y\"", while "/a%b" stays unquoted
    // as "/a%%b".
    if (quote &&
        (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))) {
      argument += QLatin1Char('\\');
    }
    argument += c;
    if (c == QLatin1Char('%')) argument += c;
  }
  if (quote) argument = QLatin1Char('"') + argument + QLatin1Char('"');
  // The string escapes of every value, applied on top of the quoting.
  QString value;
  // The second pass doubles each backslash, so the quoted example above is stored as "\"/x
  // \\$y\"".
  for (QChar c : argument) {
    if (c == QLatin1Char('\\'))
      value += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      value += QStringLiteral("\\n");
    else if (c == QLatin1Char('\t'))
      value += QStringLiteral("\\t");
    else if (c == QLatin1Char('\r'))
      value += QStringLiteral("\\r");
    else
      value += c;
  }
  return value;
}

QString entryText(const QString& program) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tidewell\n"
             "Exec=%1\n"
             "Icon=app.tidewell.Tidewell\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(execValue(program));
}

bool isEnabled() {
  QFile file(entryPath());
  // A missing entry, a non-regular file or an unreadable file all count as disabled.
  if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&file);
  bool in_entry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // Each group header resets the flag, so a Hidden key in any other group is ignored.
    if (line.startsWith(QLatin1Char('['))) {
      in_entry = line == QLatin1String("[Desktop Entry]");
    } else if (in_entry && line.startsWith(QLatin1String("Hidden"))) {
      const QString value = line.section(QLatin1Char('='), 1).trimmed();
      // The prefix test above also matches keys like "HiddenX", so the exact key name is checked
      // before the value.
      if (line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Hidden") &&
          value == QLatin1String("true")) {
        return false;
      }
    }
  }
  // Any readable entry without Hidden=true counts as enabled, whatever its Exec holds.
  return true;
}

std::optional<QString> setEnabled(bool on) {
  const QString path = entryPath();
  if (!on) {
    const QFileInfo info(path);
    // A dangling symlink fails exists() but passes isSymLink(), so it is still removed.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    // unlink removes the link itself and leaves its target untouched.
    if (::unlink(QFile::encodeName(path).constData()) != 0) return systemError(errno);
    return std::nullopt;
  }
  // The autostart folder is created first, because replaceFile makes its temporary file inside it.
  if (auto failed = makeFolder(QFileInfo(path).absolutePath())) return failed;
  return replaceFile(path, entryText(QCoreApplication::applicationFilePath()).toUtf8());
}

} // namespace tdw::app::autostart
