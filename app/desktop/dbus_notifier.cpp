/*
 * Sends each notification through the Notify method and keeps the server's id for each key, so
 * that a later notification under the same key replaces the earlier one. While a call is in
 * flight, its key sits in waiting_. A post in that time only stores its message, overwriting any
 * stored before, and the reply handler then sends it under the returned id.
 */
#include "desktop/dbus_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "model/qt_text.h"

namespace tdw::app {

DbusNotifier::DbusNotifier(QObject* parent) : QObject(parent) {}

void DbusNotifier::post(const std::string& id, const std::string& title, const std::string& body) {
  const QString key = qs(id);
  Message message{qs(title), qs(body)};
  // Example: post A, then B and C before A's reply. C overwrites B, and A's reply sends C in place
  // of A.
  if (waiting_.contains(key)) {
    waiting_[key] = std::move(message);
    return;
  }
  send(key, message);
}

void DbusNotifier::send(const QString& key, const Message& message) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the message is dropped and nothing is marked as waiting.
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("app.tidewell.Tidewell"));
  // An unknown key sends 0 as the replaced id, which asks for a new notification; -1 leaves the
  // timeout to the server.
  call << QStringLiteral("Tidewell") << server_ids_.value(key, 0u) << QString() << message.title
       << message.body.toHtmlEscaped() << QStringList() << hints << -1;
  // The empty entry marks the call as in flight, so posts in the meantime wait.
  waiting_.insert(key, std::nullopt);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint> reply = *w;
    w->deleteLater();
    // After an error, any earlier id for the key stays in use.
    if (!reply.isError()) server_ids_.insert(key, reply.value());
    // take removes the key, so a further send marks it in flight again.
    const std::optional<Message> next = waiting_.take(key);
    if (next) send(key, *next);
  });
}

} // namespace tdw::app
