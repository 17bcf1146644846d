#pragma once

// One running Tidewell per configuration: a second launch hands its URL (or
// "open") to the running one over a local socket that only the same user
// can reach, waits for the answer and exits. The command-line program tdw
// hands its device actions over the same way. Which start becomes the
// running one, the socket's protocol (the lock, the socket's path, the
// message and answer lines, the sending side) are the instance library's
// (instance/), which tdw shares; this is the running instance's listening
// side in the event loop.

#include <QObject>
#include <QString>
#include <memory>

#include "instance/protocol.h"

class QSocketNotifier;

namespace tdw::instance {
class InstanceLock;
class Listener;
} // namespace tdw::instance

namespace tdw::app {

// Whether a forwarded message is one the running instance acts on: "open"
// or a tidewell: URL, valid UTF-8, one line.
bool isForwardableMessage(const QByteArray& line);

// The sender of one message, waiting on its connection for the answer.
// Copies share the connection: the first answer() is sent and closes it.
// One that is gone unanswered (the application quits before the action ran)
// is told so. A default reply has no sender: the application's own start.
class InstanceReply {
 public:
  InstanceReply() = default;
  explicit InstanceReply(int connection);

  // Whether the sender still waits for the answer; a sender that has given
  // up no longer wants the message carried out. Always true without one.
  bool senderWaits() const;
  void answer(const instance::Answer& answer) const;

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

  // Starts listening, as the holder of the instance lock, and tells other
  // starts where through the lock file; false when the socket cannot be
  // made, with the system's error number in `error` (0 when there is no
  // private folder for it).
  bool listen(const instance::InstanceLock& held, int* error = nullptr);

  // While it listens: 0 when the lock file says where, else the system's
  // error number of that write (instance::Listener::wordError).
  int wordError() const;

 signals:
  // A message whose sender still waits; one that cannot be read is
  // answered as such and not passed on.
  void received(const QString& message, const tdw::app::InstanceReply& reply);

 private:
  void accept();

  std::unique_ptr<instance::Listener> listener_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tdw::app
