/*
 * Lets a running instance receive one-line messages from later launches over a Unix domain socket
 * kept in a per-user private folder. The first launch calls listen(), which claims the socket path
 * or takes over a leftover file that no process listens on. Later launches call forward() to send
 * one newline-terminated UTF-8 line. The listener accepts only peers of the same user and reads
 * one line within a time limit. It emits received() only for "open" or a URL in the app's own
 * scheme. Both sides derive the same path through instanceSocketPath().
 */
#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace tdw::app {
namespace {

// Longest accepted message in bytes, not counting its newline.
constexpr qsizetype kMaxLine = 8192;
constexpr int kConnectTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 2000;

// A folder only this user can use: owned by us, a real directory, mode 0700.
bool isPrivateFolder(const QByteArray& path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link fails S_ISDIR even when it points at a
  // private folder.
  if (::lstat(path.constData(), &info) != 0) return false;
  // 077 masks the group and other permission bits; any one of them set rejects the folder.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Asks the kernel, through SO_PEERCRED, for the uid of the process at the other end, and fails
// closed when there is no descriptor or the query fails.
bool peerIsSameUser(QLocalSocket& socket) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  const int fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  return cred.uid == ::getuid();
}

} // namespace

// Uses $XDG_RUNTIME_DIR when it passes the private-folder check, else a per-uid folder under the
// temp path. The result of mkdir is ignored because an existing folder is acceptable: the check
// after it decides, so a folder that another user created first yields no path.
std::optional<QString> instanceSocketPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QString folder;
  if (!runtime.isEmpty() && isPrivateFolder(runtime)) {
    folder = QString::fromLocal8Bit(runtime);
  } else {
    folder = QDir(QDir::tempPath()).filePath(QStringLiteral("tidewell-%1").arg(::getuid()));
    const QByteArray local = folder.toLocal8Bit();
    ::mkdir(local.constData(), 0700);
    if (!isPrivateFolder(local)) return std::nullopt;
  }
  return QDir(folder).filePath(QStringLiteral("app.tidewell.Tidewell.sock"));
}

bool isForwardableMessage(const QByteArray& line) {
  // Rejects empty, overlong, multi-line or NUL-containing input and invalid UTF-8. It then accepts
  // exactly "open", or a strictly valid URL whose scheme matches case-insensitively.
  if (line.isEmpty() || line.size() > kMaxLine || line.contains('\n') || line.contains('\0')) {
    return false;
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder(line);
  if (decoder.hasError()) return false;
  if (text == QLatin1String("open")) return true;
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && url.scheme().compare(QLatin1String("tidewell"), Qt::CaseInsensitive) == 0;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
  // Limits access to the socket file to the current user.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

bool SingleInstance::forward(const QString& message) {
  const auto path = instanceSocketPath();
  if (!path) return false;
  const QByteArray encoded = QFile::encodeName(*path);
  sockaddr_un address{};
  // sun_path must also hold the terminating NUL, which the zeroed address supplies, so a path that
  // fills sun_path completely is refused.
  if (static_cast<std::size_t>(encoded.size()) >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const QByteArray line = message.toUtf8() + '\n';
  bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  for (qsizetype done = 0; sent && done < line.size();) {
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. The loop
    // resends after partial writes and retries on EINTR, and any other failure or a zero-byte send
    // ends it.
    const ssize_t n = ::send(fd, line.constData() + done, static_cast<std::size_t>(line.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    sent = n > 0;
    done += n > 0 ? n : 0;
  }
  ::close(fd);
  // True only when the connection succeeded and every byte was sent; it says nothing about whether
  // the listener accepted the message.
  return sent;
}

bool SingleInstance::listen() {
  const auto path = instanceSocketPath();
  if (!path) return false;
  if (server_.listen(*path)) return true;
  // Only an address already in use can be recovered from; every other error fails.
  if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
  // A socket file without a listener is left over from a crashed run.
  QLocalSocket probe;
  probe.connectToServer(*path);
  // A live instance answers within kConnectTimeoutMs, and its path must not be taken over.
  if (probe.waitForConnected(kConnectTimeoutMs)) return false;
  QLocalServer::removeServer(*path);
  return server_.listen(*path);
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    // Reparenting ties each socket's lifetime to this object, in case it is never deleted on its
    // own.
    socket->setParent(this);
    if (!peerIsSameUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The timer is a child of the socket and dies with it. A peer that sends no complete line
    // within kReadTimeoutMs is dropped.
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    timeout->start(kReadTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        // No newline yet: keep waiting, unless more than kMaxLine bytes are already buffered.
        if (socket->bytesAvailable() > kMaxLine) {
          socket->abort();
          socket->deleteLater();
        }
        return;
      }
      // Only the first line counts, and the connection is closed after it.
      QByteArray line = socket->readLine(kMaxLine + 2);
      line.chop(1); // the newline
      socket->disconnectFromServer();
      socket->deleteLater();
      if (isForwardableMessage(line)) emit received(QString::fromUtf8(line));
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

} // namespace tdw::app
