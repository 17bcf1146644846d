// The second-launch socket: what it accepts, and a message's way from a
// launch to the running instance.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <variant>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include "desktop/single_instance.h"
#include "instance/claim.h"
#include "instance/hand_over.h"
#include "instance/lock.h"
#include "instance/paths.h"
#include "instance/socket.h"

namespace tdw::app {
namespace {

using namespace std::chrono_literals;

// The instance lock of this configuration, as the running instance holds it.
instance::InstanceLock takeTheLock() {
  auto attempt = instance::InstanceLock::take(*instance::lockPath());
  EXPECT_TRUE(attempt.lock);
  return std::move(*attempt.lock);
}

// Where the instance of this configuration listens.
QString socketFile() {
  return QFile::decodeName(QByteArray::fromStdString(*instance::socketPathFor(*instance::lockPath())));
}

// A second launch's hand-over, on a thread of its own so that the
// instance's event loop runs meanwhile; it waits a little for the answer,
// as a sender that gave up at once would have its line dropped.
std::future<instance::HandOverResult> forward(const std::string& message) {
  return std::async(std::launch::async, [message] { return instance::handOver(message, {5s, 5s}); });
}

// Whether the hand-over has reached an instance, with the event loop
// running until it ends.
bool reached(std::future<instance::HandOverResult> sent) {
  if (!QTest::qWaitFor([&sent] { return sent.wait_for(0s) == std::future_status::ready; }, 10'000)) return false;
  return sent.get().kind != instance::HandOverResult::Kind::NotRunning;
}

TEST(SingleInstance, AcceptsOnlyOpenOrTidewellUrlsOnOneLine) {
  struct Case {
    QByteArray line;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{
           {"open", true},
           {"tidewell://ssh/web-01", true},
           {"TIDEWELL:web-01", true},
           {"https://example.com", false},
           {"file:///etc/passwd", false},
           {"", false},
           {"open\nopen", false},
           {QByteArray("tidewell://x\0y", 14), false},
           {"tidewell://\xff\xfe", false},
           {"tidewell://" + QByteArray(9000, 'a'), false},
       }) {
    EXPECT_EQ(isForwardableMessage(c.line), c.accepted) << c.line.left(40).toStdString();
  }
}

TEST(SingleInstance, ASecondLaunchHandsItsUrlToTheFirst) {
  const instance::InstanceLock lock = takeTheLock();
  SingleInstance first;
  ASSERT_TRUE(first.listen(lock));
  const QString path = socketFile();
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "only the user may connect";

  QSignalSpy received(&first, &SingleInstance::received);
  auto sent = forward("tidewell://quick?q=nas");
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), QStringLiteral("tidewell://quick?q=nas"));
  EXPECT_TRUE(reached(std::move(sent)));

  // A malformed message is not passed on, and its sender learns why.
  auto evil = std::async(std::launch::async, [] { return instance::handOver("https://evil.example", {5s, 5s}); });
  ASSERT_TRUE(QTest::qWaitFor([&evil] { return evil.wait_for(0s) == std::future_status::ready; }, 10'000));
  EXPECT_EQ(evil.get().answer,
            (instance::Answer{instance::Answer::Kind::NotDone, "Tidewell kann diese Adresse nicht lesen."}));
  EXPECT_TRUE(received.isEmpty());
}

// A sender that gave up has closed its connection by the time the instance
// reads its line (the instance was stopped, or busy): the line is dropped,
// not carried out minutes after its sender was told it failed.
TEST(SingleInstance, ALineWhoseSenderHasGoneIsDropped) {
  const instance::InstanceLock lock = takeTheLock();
  SingleInstance first;
  ASSERT_TRUE(first.listen(lock));
  QSignalSpy received(&first, &SingleInstance::received);

  QLocalSocket gone;
  gone.connectToServer(socketFile());
  ASSERT_TRUE(gone.waitForConnected(1000));
  gone.write("tidewell://ssh/nas\n");
  ASSERT_TRUE(gone.waitForBytesWritten(1000));
  gone.abort();
  EXPECT_FALSE(received.wait(500));

  auto sent = forward("tidewell://ssh/web-01");
  ASSERT_TRUE(received.wait(5000)) << "a sender that waits is heard";
  EXPECT_EQ(received.takeFirst().at(0).toString(), QStringLiteral("tidewell://ssh/web-01"));
  EXPECT_TRUE(reached(std::move(sent)));
}

// The running instance reads a line however it is split, and drops a sender
// that never ends its line.
TEST(SingleInstance, ReadsSplitLinesAndDropsEndlessOnes) {
  const instance::InstanceLock lock = takeTheLock();
  SingleInstance first;
  ASSERT_TRUE(first.listen(lock));
  const QString path = socketFile();
  QSignalSpy received(&first, &SingleInstance::received);

  QLocalSocket slow;
  slow.connectToServer(path);
  ASSERT_TRUE(slow.waitForConnected(1000));
  slow.write("tidewell://qu");
  ASSERT_TRUE(slow.waitForBytesWritten(1000));
  EXPECT_FALSE(received.wait(200));
  slow.write("ick?q=nas\n");
  ASSERT_TRUE(slow.waitForBytesWritten(1000));
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), QStringLiteral("tidewell://quick?q=nas"));

  QLocalSocket endless;
  endless.connectToServer(path);
  ASSERT_TRUE(endless.waitForConnected(1000));
  QSignalSpy hung_up(&endless, &QLocalSocket::disconnected);
  endless.write(QByteArray(9000, 'a'));
  ASSERT_TRUE(endless.waitForBytesWritten(1000));
  ASSERT_TRUE(hung_up.wait(5000)) << "the instance hangs up";
  EXPECT_EQ(endless.readAll(), QByteArray("NOTDONE Die Adresse ist zu lang (höchstens 8192 Bytes).\n"));
  EXPECT_TRUE(received.isEmpty());

  auto sent = forward("open");
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), QStringLiteral("open"));
  EXPECT_TRUE(reached(std::move(sent)));
}

// A sender that waits gets the answer the running instance gives once it has
// carried the message out; a message dropped unanswered (the application
// quits before it ran) is answered as not done; a reply knows whether its
// sender still waits.
TEST(SingleInstance, TheSenderGetsTheAnswerWhenItIsGiven) {
  const instance::InstanceLock lock = takeTheLock();
  SingleInstance first;
  ASSERT_TRUE(first.listen(lock));
  std::optional<InstanceReply> kept;
  QObject::connect(&first, &SingleInstance::received, [&kept](const QString& message, const InstanceReply& reply) {
    if (message.endsWith(QLatin1String("gibtsnicht"))) {
      reply.answer({instance::Answer::Kind::DeviceNotFound, {}});
    } else if (message != QLatin1String("open")) {
      kept = reply;
    }
  });
  const auto send = [](std::string line) {
    return std::async(std::launch::async, [line] { return instance::handOver(line, {20s, 20s}); });
  };
  const auto arrived = [](std::future<instance::HandOverResult>& sent) {
    return QTest::qWaitFor([&sent] { return sent.wait_for(0s) == std::future_status::ready; }, 10'000);
  };

  auto not_found = send("tidewell://ssh/gibtsnicht");
  ASSERT_TRUE(arrived(not_found));
  EXPECT_EQ(not_found.get().answer.kind, instance::Answer::Kind::DeviceNotFound);

  auto later = send("tidewell://ssh/nas");
  ASSERT_TRUE(QTest::qWaitFor([&kept] { return kept.has_value(); }, 10'000));
  EXPECT_EQ(later.wait_for(300ms), std::future_status::timeout) << "the sender waits for the answer";
  kept->answer({instance::Answer::Kind::NoDeviceList, "Start fehlgeschlagen: JSON: kaputt"});
  ASSERT_TRUE(arrived(later));
  EXPECT_EQ(later.get().answer, (instance::Answer{instance::Answer::Kind::NoDeviceList, "Start fehlgeschlagen: JSON: kaputt"}));

  auto unanswered = send("open");
  ASSERT_TRUE(arrived(unanswered));
  const instance::HandOverResult closed = unanswered.get();
  EXPECT_EQ(closed.kind, instance::HandOverResult::Kind::Answered);
  EXPECT_EQ(closed.answer, (instance::Answer{instance::Answer::Kind::NotDone,
                                             "Tidewell wurde beendet, bevor der Auftrag ausgeführt war."}));

  kept.reset();
  auto given_up = std::async(std::launch::async, [] { return instance::handOver("tidewell://ssh/nas", {20s, 300ms}); });
  ASSERT_TRUE(QTest::qWaitFor([&kept] { return kept.has_value(); }, 10'000));
  EXPECT_TRUE(kept->senderWaits());
  ASSERT_TRUE(arrived(given_up));
  EXPECT_EQ(given_up.get().kind, instance::HandOverResult::Kind::Unanswered);
  EXPECT_FALSE(kept->senderWaits()) << "its sender has gone";
  EXPECT_TRUE(InstanceReply().senderWaits()) << "the application's own start";
}

// What a crashed instance leaves behind, its socket file with nobody
// listening, is no instance: the next start runs, and listens there.
TEST(SingleInstance, ALeftoverSocketFileDoesNotBlockTheNextStart) {
  const auto path = instance::socketPathFor(*instance::lockPath());
  ASSERT_TRUE(path);
  const auto address = instance::socketAddress(*path);
  ASSERT_TRUE(address);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
  ::close(fd);

  instance::Claim claim = instance::claimOrHandOver("open", {5s, 5s});
  auto* became = std::get_if<instance::BecameInstance>(&claim);
  ASSERT_NE(became, nullptr) << "the start runs";
  SingleInstance next;
  EXPECT_TRUE(next.listen(became->lock));
  EXPECT_TRUE(reached(forward("open")));
}

} // namespace
} // namespace tdw::app
