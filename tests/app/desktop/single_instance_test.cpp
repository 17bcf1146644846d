// The second-launch socket: what it accepts, and a message's way from a
// launch to the running instance.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include "desktop/single_instance.h"
#include "instance/hand_over.h"
#include "instance/lock.h"
#include "instance/socket.h"

namespace tdw::app {
namespace {

using namespace std::chrono_literals;

// The instance lock of this user's socket, as the running instance holds it.
instance::InstanceLock takeTheLock() {
  auto attempt = instance::InstanceLock::take(instance::lockPath(*instance::socketPath()));
  EXPECT_TRUE(attempt.lock);
  return std::move(*attempt.lock);
}

// A second launch's hand-over, without waiting for an answer.
bool forward(const std::string& message) {
  return instance::handOver(message, {1s, 0s}).kind != instance::HandOverResult::Kind::NotRunning;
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
  const auto path = instanceSocketPath();
  ASSERT_TRUE(path);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(*path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "only the user may connect";

  QSignalSpy received(&first, &SingleInstance::received);
  EXPECT_TRUE(forward("tidewell://quick?q=nas"));
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), QStringLiteral("tidewell://quick?q=nas"));

  // A malformed message is dropped whole.
  QLocalSocket raw;
  raw.connectToServer(*path);
  ASSERT_TRUE(raw.waitForConnected(1000));
  raw.write("https://evil.example\n");
  raw.waitForBytesWritten(1000);
  EXPECT_FALSE(received.wait(500));
}

// The running instance reads a line however it is split, and drops a sender
// that never ends its line.
TEST(SingleInstance, ReadsSplitLinesAndDropsEndlessOnes) {
  const instance::InstanceLock lock = takeTheLock();
  SingleInstance first;
  ASSERT_TRUE(first.listen(lock));
  const auto path = instanceSocketPath();
  ASSERT_TRUE(path);
  QSignalSpy received(&first, &SingleInstance::received);

  QLocalSocket slow;
  slow.connectToServer(*path);
  ASSERT_TRUE(slow.waitForConnected(1000));
  slow.write("tidewell://qu");
  ASSERT_TRUE(slow.waitForBytesWritten(1000));
  EXPECT_FALSE(received.wait(200));
  slow.write("ick?q=nas\n");
  ASSERT_TRUE(slow.waitForBytesWritten(1000));
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), QStringLiteral("tidewell://quick?q=nas"));

  QLocalSocket endless;
  endless.connectToServer(*path);
  ASSERT_TRUE(endless.waitForConnected(1000));
  QSignalSpy hung_up(&endless, &QLocalSocket::disconnected);
  endless.write(QByteArray(9000, 'a'));
  ASSERT_TRUE(endless.waitForBytesWritten(1000));
  ASSERT_TRUE(hung_up.wait(5000)) << "the instance hangs up";
  EXPECT_TRUE(received.isEmpty());

  EXPECT_TRUE(forward("open"));
  ASSERT_TRUE(received.wait(5000));
  EXPECT_EQ(received.takeFirst().at(0).toString(), QStringLiteral("open"));
}

// A sender that waits gets the answer the running instance gives once it has
// carried the message out; a message left unanswered lets it go at once.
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

  const auto started = std::chrono::steady_clock::now();
  auto unanswered = send("open");
  ASSERT_TRUE(arrived(unanswered));
  const instance::HandOverResult closed = unanswered.get();
  EXPECT_EQ(closed.kind, instance::HandOverResult::Kind::Answered);
  EXPECT_EQ(closed.answer.kind, instance::Answer::Kind::Done);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(SingleInstance, ALeftoverSocketFileDoesNotBlockTheNextStart) {
  const auto path = instanceSocketPath();
  ASSERT_TRUE(path);
  // What a crashed instance leaves behind: the socket file, nobody listening.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(*path);
  ASSERT_LT(static_cast<std::size_t>(encoded.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  EXPECT_FALSE(forward("open"));
  const instance::InstanceLock lock = takeTheLock();
  SingleInstance next;
  EXPECT_TRUE(next.listen(lock));
  EXPECT_TRUE(forward("open"));
}

} // namespace
} // namespace tdw::app
