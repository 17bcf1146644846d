#pragma once

// Desktop notifications of devices going online or offline, through
// org.freedesktop.Notifications on the session bus. The title is plain
// text; the body is escaped for servers that render markup.

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "model/notifier.h"

namespace tdw::app {

class DbusNotifier final : public QObject, public Notifier {
  Q_OBJECT
 public:
  explicit DbusNotifier(QObject* parent = nullptr);
  void post(const std::string& id, const std::string& title, const std::string& body) override;

 private:
  struct Message {
    QString title;
    QString body;
  };
  void send(const QString& key, const Message& message);

  QHash<QString, uint> server_ids_; // our id → the server's id, for replacing
  // A notification whose predecessor's id is not known yet waits here, so
  // that it replaces rather than adds; only the newest one waits.
  QHash<QString, std::optional<Message>> waiting_;
};

} // namespace tdw::app
