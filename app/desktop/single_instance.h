#pragma once

// One running Tidewell per user: a second launch hands its URL (or "open")
// to the running one over a local socket that only the same user can reach,
// and exits. The command-line program tdw hands its device actions over the
// same way and waits for the answer. The socket's protocol (its path, the
// message and answer lines, the sending side) is the instance library's
// (instance/), which tdw shares.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "instance/protocol.h"

class QSocketNotifier;

namespace tdw::instance {
class Listener;
}

namespace tdw::app {

// The socket's path (instance::socketPath): in $XDG_RUNTIME_DIR, else in a
// private folder of the user under the temporary directory. None when no
// safe folder exists.
std::optional<QString> instanceSocketPath();

// Whether a forwarded message is one the running instance acts on: "open"
// or a tidewell: URL, valid UTF-8, one line.
bool isForwardableMessage(const QByteArray& line);

// The sender of one message, waiting on its connection for the answer.
// Copies share the connection: the first answer() is sent and closes it; it
// closes without an answer once the last copy is gone unanswered. A default
// reply has no sender.
class InstanceReply {
 public:
  InstanceReply() = default;
  explicit InstanceReply(int connection);

  void answer(instance::Answer answer) const;

 private:
  struct Connection;
  std::shared_ptr<Connection> connection_;
};

// The listening side is a plain Unix socket watched by the event loop:
// reading one short line needs nothing of Qt's network module.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);
  // Stops listening and removes the socket file.
  ~SingleInstance() override;

  // Hands the message to a running instance without waiting for its answer;
  // true when one took it. Needs no application object: it runs before
  // anything else starts.
  static bool forward(const QString& message);
  // Starts listening; false when the socket cannot be made or another
  // instance listens already.
  bool listen();

 signals:
  void received(const QString& message, const tdw::app::InstanceReply& reply);

 private:
  void accept();

  std::unique_ptr<instance::Listener> listener_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tdw::app
