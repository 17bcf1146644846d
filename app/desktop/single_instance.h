#pragma once

// One running Tidewell per user: a second launch hands its URL (or "open")
// to the running one over a local socket that only the same user can reach,
// and exits. The command-line program tdw hands its URLs over the same way
// (instance/instance_socket.h holds the socket's outside: its path and the
// sending side).

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace tdw::app {

// The socket's path (instance::socketPath): in $XDG_RUNTIME_DIR, else in a
// private folder of the user under the temporary directory. None when no
// safe folder exists.
std::optional<QString> instanceSocketPath();

// Whether a forwarded message is one the running instance acts on: "open"
// or a tidewell: URL, valid UTF-8, one line.
bool isForwardableMessage(const QByteArray& line);

// The listening side is a plain Unix socket watched by the event loop:
// reading one short line needs nothing of Qt's network module.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  // Stops listening and removes the socket file.
  ~SingleInstance() override;

  // Hands the message to a running instance; true when one took it. Needs
  // no application object: it runs before anything else starts.
  static bool forward(const QString& message);
  // Starts listening; false when the socket cannot be made or another
  // instance listens already.
  bool listen();

 signals:
  void received(const QString& message);

 private:
  void accept();

  int listener_ = -1;
  QByteArray path_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tdw::app
