#include "desktop/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace tdw::app {
namespace {

constexpr qsizetype kMaxLine = 8192;
constexpr int kReadTimeoutMs = 2000;

// A folder only this user can use: owned by us, a real directory, mode 0700.
bool isPrivateFolder(const QByteArray& path) {
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool peerIsSameUser(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  return cred.uid == ::getuid();
}

std::optional<sockaddr_un> socketAddress(const QByteArray& path) {
  sockaddr_un address{};
  if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return address;
}

const sockaddr* asSockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// Whether an instance listens on the socket. Never blocks: a listener whose
// queue is full counts as one.
bool someoneListens(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, asSockaddr(address), sizeof address) == 0 || errno == EAGAIN;
  ::close(fd);
  return connected;
}

// One connection from a second launch: its one line, read as it arrives. The
// connection ends after the line, after more than kMaxLine bytes without
// one, at the end of the stream, or after kReadTimeoutMs.
class LineReader final : public QObject {
 public:
  LineReader(int fd, std::function<void(const QByteArray&)> done, QObject* parent)
      : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read), done_(std::move(done)) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { finish(); });
    timeout_.start(kReadTimeoutMs);
  }
  ~LineReader() override {
    notifier_.setEnabled(false);
    ::close(fd_);
  }

 private:
  void read() {
    char chunk[1024];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        finish();
        return;
      }
      buffer_.append(chunk, n);
      if (const qsizetype end = buffer_.indexOf('\n'); end >= 0) {
        finish();
        done_(buffer_.left(end));
        return;
      }
      if (buffer_.size() > kMaxLine) {
        finish();
        return;
      }
    }
  }
  void finish() {
    notifier_.setEnabled(false);
    timeout_.stop();
    deleteLater();
  }

  const int fd_;
  QSocketNotifier notifier_;
  QTimer timeout_;
  QByteArray buffer_;
  std::function<void(const QByteArray&)> done_;
};

} // namespace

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

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (listener_ < 0) return;
  notifier_.reset();
  ::close(listener_);
  ::unlink(path_.constData());
}

bool SingleInstance::forward(const QString& message) {
  const auto path = instanceSocketPath();
  if (!path) return false;
  const auto address = socketAddress(QFile::encodeName(*path));
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const QByteArray line = message.toUtf8() + '\n';
  bool sent = ::connect(fd, asSockaddr(*address), sizeof *address) == 0;
  for (qsizetype done = 0; sent && done < line.size();) {
    const ssize_t n = ::send(fd, line.constData() + done, static_cast<std::size_t>(line.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    sent = n > 0;
    done += n > 0 ? n : 0;
  }
  ::close(fd);
  return sent;
}

bool SingleInstance::listen() {
  if (listener_ >= 0) return true;
  const auto path = instanceSocketPath();
  if (!path) return false;
  const QByteArray encoded = QFile::encodeName(*path);
  const auto address = socketAddress(encoded);
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool bound = ::bind(fd, asSockaddr(*address), sizeof *address) == 0;
  if (!bound && errno == EADDRINUSE && !someoneListens(*address)) {
    // A socket file without a listener is left over from a crashed run.
    ::unlink(encoded.constData());
    bound = ::bind(fd, asSockaddr(*address), sizeof *address) == 0;
  }
  if (!bound) {
    ::close(fd);
    return false;
  }
  // The folder is the user's own already; the socket is too.
  if (::chmod(encoded.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    ::unlink(encoded.constData());
    return false;
  }
  listener_ = fd;
  path_ = encoded;
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
  return true;
}

void SingleInstance::accept() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return; // none left (or none to take now)
    }
    if (!peerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    new LineReader(fd, [this](const QByteArray& line) {
      if (isForwardableMessage(line)) emit received(QString::fromUtf8(line));
    }, this);
  }
}

} // namespace tdw::app
