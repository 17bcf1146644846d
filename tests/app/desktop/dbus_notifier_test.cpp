// Desktop notifications through a notification server on a private session
// bus: the title as sent, the body escaped, and one notification per device
// replaced through the server's id.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include "desktop/dbus_notifier.h"

namespace tdw::app::testing {

// Records each Notify call it receives on the bus. It answers with the id to replace when one was
// given, and otherwise with new ids counting up from 1.
class RecordingNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    uint replaces;
    QString summary;
    QString body;
    QString desktop_entry;
  };
  std::vector<Call> calls;

 public Q_SLOTS:
  // The unnamed parameters are ignored. The desktop-entry hint is kept as a string, empty when it
  // was not sent.
  uint Notify(const QString&, uint replaces_id, const QString&, const QString& summary,
              const QString& body, const QStringList&, const QVariantMap& hints, int) {
    calls.push_back({replaces_id, summary, body, hints.value(QStringLiteral("desktop-entry")).toString()});
    return replaces_id != 0 ? replaces_id : next_id_++;
  }

 private:
  uint next_id_ = 1;
};

namespace {

class Notifications : public ::testing::Test {
 protected:
  // The private dbus-daemon prints its address as the first line of its output. The session bus
  // variable is set before the test creates its notifier, so the notifier reaches this daemon.
  void SetUp() override {
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus_.waitForStarted());
    ASSERT_TRUE(bus_.waitForReadyRead(5000));
    const QByteArray address = bus_.readLine().trimmed();
    // The notifier uses the session bus, which is read from the environment
    // on first use.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A separate named connection serves the notification name and object path; ExportAllSlots
    // exposes Notify on the interface named in Q_CLASSINFO.
    server_connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("server")));
    ASSERT_TRUE(server_connection_->isConnected());
    ASSERT_TRUE(server_connection_->registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(server_connection_->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server_,
                                                   QDBusConnection::ExportAllSlots));
  }
  void TearDown() override {
    // The named connection is closed before the daemon is killed.
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    bus_.kill();
    bus_.waitForFinished();
  }
  bool waitForCalls(std::size_t n) {
    // Waits up to five seconds for at least n recorded calls.
    return QTest::qWaitFor([&] { return server_.calls.size() >= n; }, 5000);
  }

  QProcess bus_;
  std::unique_ptr<QDBusConnection> server_connection_;
  RecordingNotificationServer server_;
};

TEST_F(Notifications, OnePerDeviceReplacedThroughTheServersId) {
  DbusNotifier notifier;
  // The first two posts share an id, and the third uses another one.
  notifier.post("status-hs/1", "nas <b>1</b>", "ist jetzt online");
  notifier.post("status-hs/1", "nas <b>1</b>", "ist offline gegangen");
  notifier.post("status-hs/2", "web", "a < b & c");
  ASSERT_TRUE(waitForCalls(3));
  // Calls are looked up by body rather than by position. A miss records a failure and returns an
  // empty Call.
  const auto call = [this](const char* body) {
    for (const auto& c : server_.calls) {
      if (c.body == QString::fromUtf8(body)) return c;
    }
    ADD_FAILURE() << "no call with body " << body;
    return RecordingNotificationServer::Call{};
  };
  EXPECT_EQ(call("ist jetzt online").replaces, 0u);
  EXPECT_EQ(call("ist jetzt online").summary, QStringLiteral("nas <b>1</b>")) << "the title is plain text";
  EXPECT_EQ(call("ist jetzt online").desktop_entry, QStringLiteral("app.tidewell.Tidewell"));
  // The first call was answered with id 1, so the second post for the same id replaces 1.
  EXPECT_EQ(call("ist offline gegangen").replaces, 1u)
      << "the second replaces the first, even when sent before the first was answered";
  // The body is escaped ("<" becomes "&lt;", "&" becomes "&amp;") while the title is not. A
  // different id replaces nothing.
  EXPECT_EQ(call("a &lt; b &amp; c").replaces, 0u);
}

} // namespace
} // namespace tdw::app::testing

#include "dbus_notifier_test.moc"
