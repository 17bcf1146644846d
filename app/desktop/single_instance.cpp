#include "desktop/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <utility>

#include "instance/socket.h"
#include "instance/start_status.h"

namespace tdw::app {

struct InstanceReply::Connection {
  explicit Connection(int connection_fd) : fd(connection_fd) {}
  // The last copy is gone unanswered: the application quits before the
  // action ran (a sender that has gone reads nothing of it).
  ~Connection() {
    if (fd < 0) return;
    instance::sendAnswer(fd, {instance::Answer::Kind::NotDone,
                              "Tidewell wurde beendet, bevor der Auftrag ausgeführt war."});
    ::close(fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd;
};

namespace {

constexpr int kReadTimeoutMs = 2000;

// One connection from a second launch or from tdw: its one line, read as it
// arrives. Reading ends after the line, after more than kMaxLine bytes
// without one, at the end of the stream, or when no line has come
// kReadTimeoutMs after the connection was taken. A line whose sender still
// waits hands the connection on to wait for its answer; a line too long is
// answered as such; anything else closes it.
class ConnectionReader final : public QObject {
 public:
  using Done = std::function<void(const QByteArray& line, InstanceReply reply)>;

  ConnectionReader(int fd, Done done, QObject* parent)
      : QObject(parent), fd_(fd), notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)),
        done_(std::move(done)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { read(); });
    timeout_.setSingleShot(true);
    // A main loop that was busy for longer than the wait sees the timer and
    // the line at once: what has arrived by then is still read.
    connect(&timeout_, &QTimer::timeout, this, [this] {
      if (!read()) finish();
    });
    timeout_.start(kReadTimeoutMs);
  }
  ~ConnectionReader() override {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  // Reads what has arrived; true once reading has ended.
  bool read() {
    char chunk[1024];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (n <= 0) break;
      switch (reader_.add(std::string_view(chunk, static_cast<std::size_t>(n)))) {
      case instance::LineReader::State::Reading: continue;
      case instance::LineReader::State::TooLong:
        instance::sendAnswer(fd_, {instance::Answer::Kind::NotDone, instance::tooLongText()});
        break;
      case instance::LineReader::State::Complete:
        finish();
        // A sender that gave up has closed its end after the line: the
        // line is no longer wanted.
        if (instance::senderWaits(fd_)) {
          done_(QByteArray::fromStdString(reader_.line()), InstanceReply(std::exchange(fd_, -1)));
        }
        return true;
      }
      break;
    }
    finish();
    return true;
  }
  void finish() {
    notifier_.reset();
    timeout_.stop();
    deleteLater();
  }

  int fd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer timeout_;
  instance::LineReader reader_{instance::kMaxLine};
  Done done_;
};

} // namespace

InstanceReply::InstanceReply(int connection) : connection_(std::make_shared<Connection>(connection)) {}

bool InstanceReply::senderWaits() const {
  if (!connection_) return true;
  return connection_->fd >= 0 && instance::senderWaits(connection_->fd);
}

void InstanceReply::answer(const instance::Answer& answer) const {
  if (!connection_ || connection_->fd < 0) return;
  instance::sendAnswer(connection_->fd, answer);
  ::close(std::exchange(connection_->fd, -1));
}

bool isForwardableMessage(const QByteArray& line) {
  if (!instance::isMessage(std::string_view(line.constData(), static_cast<std::size_t>(line.size())))) {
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

SingleInstance::~SingleInstance() { notifier_.reset(); }

bool SingleInstance::listen(const instance::InstanceLock& held, int* error) {
  if (listener_) return true;
  listener_ = instance::Listener::open(held, error);
  if (!listener_) return false;
  notifier_ = std::make_unique<QSocketNotifier>(listener_->fd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
  return true;
}

int SingleInstance::wordError() const { return listener_ ? listener_->wordError() : 0; }

void SingleInstance::accept() {
  for (int fd; (fd = listener_->accept()) >= 0;) {
    new ConnectionReader(fd, [this](const QByteArray& line, const InstanceReply& reply) {
      if (isForwardableMessage(line)) {
        emit received(QString::fromUtf8(line), reply);
      } else {
        reply.answer({instance::Answer::Kind::NotDone, instance::unreadableText()});
      }
    }, this);
  }
}

} // namespace tdw::app
