#include "desktop/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "instance/instance_socket.h"

namespace tdw::app {
namespace {

constexpr int kReadTimeoutMs = 2000;
constexpr qsizetype kMaxLine = static_cast<qsizetype>(instance::kMaxLine);

bool peerIsSameUser(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  return cred.uid == ::getuid();
}

const sockaddr* asSockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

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
  const auto path = instance::socketPath();
  if (!path) return std::nullopt;
  return QFile::decodeName(QByteArray::fromStdString(*path));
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
  return instance::forward(message.toUtf8().toStdString());
}

bool SingleInstance::listen() {
  if (listener_ >= 0) return true;
  const auto path = instance::socketPath();
  if (!path) return false;
  const auto address = instance::socketAddress(*path);
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool bound = ::bind(fd, asSockaddr(*address), sizeof *address) == 0;
  if (!bound && errno == EADDRINUSE && !instance::someoneListens(*path)) {
    // A socket file without a listener is left over from a crashed run.
    ::unlink(path->c_str());
    bound = ::bind(fd, asSockaddr(*address), sizeof *address) == 0;
  }
  if (!bound) {
    ::close(fd);
    return false;
  }
  // The folder is the user's own already; the socket is too.
  if (::chmod(path->c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    ::unlink(path->c_str());
    return false;
  }
  listener_ = fd;
  path_ = QByteArray::fromStdString(*path);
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
