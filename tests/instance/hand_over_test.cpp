// The single-instance protocol without the application: the message and
// answer lines, reading a line however it arrives, and a sender against a
// listening side that answers, closes or keeps silent.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "instance/hand_over.h"
#include "instance/protocol.h"
#include "instance/socket.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::instance {
namespace {

using namespace std::chrono_literals;

TEST(InstanceProtocol, MessagesAndAnswers) {
  const struct {
    std::string line;
    bool message;
  } lines[] = {
      {"open", true},
      {"tidewell://ssh/web-01", true},
      {"TideWell:web-01", true},
      {"tidewell:" + std::string(kMaxLine - 9, 'a'), true},
      {"tidewell:" + std::string(kMaxLine - 8, 'a'), false},
      {"", false},
      {"opened", false},
      {"https://example.com", false},
      {"tidewell://x\nopen", false},
      {std::string("tidewell://x\0y", 14), false},
  };
  for (const auto& c : lines) EXPECT_EQ(isMessage(c.line), c.message) << c.line.substr(0, 40);

  for (const Answer answer : {Answer::Done, Answer::DeviceNotFound}) {
    std::string_view line = answerLine(answer);
    ASSERT_TRUE(line.ends_with('\n'));
    line.remove_suffix(1);
    EXPECT_EQ(parseAnswer(line), answer);
  }
  EXPECT_EQ(parseAnswer("ok"), std::nullopt);
  EXPECT_EQ(parseAnswer(""), std::nullopt);
}

TEST(InstanceProtocol, ReadsOneLineHoweverItArrives) {
  LineReader split(16);
  EXPECT_EQ(split.add("tidewell:"), LineReader::State::Reading);
  EXPECT_EQ(split.add(""), LineReader::State::Reading);
  EXPECT_EQ(split.add("nas\nopen\n"), LineReader::State::Complete);
  EXPECT_EQ(split.line(), "tidewell:nas");
  EXPECT_EQ(split.add("more\n"), LineReader::State::Complete) << "what follows the line is not read";
  EXPECT_EQ(split.line(), "tidewell:nas");

  LineReader exact(4);
  EXPECT_EQ(exact.add("open\n"), LineReader::State::Complete);
  LineReader endless(4);
  EXPECT_EQ(endless.add("ope"), LineReader::State::Reading);
  EXPECT_EQ(endless.add("ned"), LineReader::State::TooLong);
  EXPECT_EQ(endless.add("\n"), LineReader::State::TooLong);
}

// What the listening side does with the one message it takes.
struct Behaviour {
  std::vector<std::string> answer_pieces; // written in turn, with a pause between
  bool keep_open = false;                 // stay silent until the test ends
};

// The running instance's stand-in, on the library's own listening side: it
// takes one message and behaves as told.
class Instance {
 public:
  explicit Instance(Behaviour behaviour)
      : listener_(Listener::open()), thread_([this, behaviour = std::move(behaviour)] { serve(behaviour); }) {}
  ~Instance() {
    done_ = true;
    thread_.join();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool listening() const { return listener_ != nullptr; }
  // The message taken; waits until the instance has read it.
  std::string message() const { return taken_.get(); }

 private:
  void serve(const Behaviour& behaviour) {
    int connection = -1;
    while (listener_ && !done_ && (connection = listener_->accept()) < 0) std::this_thread::sleep_for(5ms);
    if (connection < 0) {
      message_.set_value("(no connection)");
      return;
    }
    LineReader reader(kMaxLine);
    char chunk[256];
    while (!done_ && reader.state() == LineReader::State::Reading) {
      pollfd ready{connection, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      reader.add(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
    message_.set_value(reader.line());
    for (const std::string& piece : behaviour.answer_pieces) {
      ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(20ms);
    }
    while (behaviour.keep_open && !done_) std::this_thread::sleep_for(5ms);
    ::close(connection);
  }

  std::unique_ptr<Listener> listener_;
  std::atomic<bool> done_{false};
  std::promise<std::string> message_;
  std::shared_future<std::string> taken_ = message_.get_future().share();
  std::thread thread_;
};

class InstanceHandOver : public ::testing::Test {
 protected:
  test::ScratchDir dir_;
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().string()};
};

TEST_F(InstanceHandOver, TheSenderLearnsWhatTheInstanceAnswered) {
  const struct {
    const char* name;
    Behaviour behaviour;
    HandOver expected;
  } cases[] = {
      {"done", {{"OK\n"}}, HandOver::Delivered},
      {"device not found", {{"NOTFOUND\n"}}, HandOver::DeviceNotFound},
      {"an answer in pieces", {{"NOT", "FOUND\n"}}, HandOver::DeviceNotFound},
      {"closed without an answer, as an older instance does", {}, HandOver::Delivered},
      {"an answer of an unknown kind", {{"VIELLEICHT\n"}}, HandOver::Delivered},
      {"an answer that never ends its line", {{std::string(100, 'N')}}, HandOver::Delivered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Instance instance(c.behaviour);
    ASSERT_TRUE(instance.listening());
    EXPECT_EQ(handOver("tidewell://ssh/nas", 10s), c.expected);
    EXPECT_EQ(instance.message(), "tidewell://ssh/nas");
  }
}

TEST_F(InstanceHandOver, ASilentInstanceHasTheLineOnceTheWaitIsOver) {
  const Instance silent(Behaviour{{}, true});
  ASSERT_TRUE(silent.listening());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(handOver("tidewell://vnc/nas", 300ms), HandOver::Delivered);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  // Without a wait, the sender does not read the answer at all.
  const Instance answering(Behaviour{{"NOTFOUND\n"}});
  EXPECT_EQ(handOver("open", 0ms), HandOver::Delivered);
}

TEST_F(InstanceHandOver, NobodyListening) {
  EXPECT_EQ(handOver("open", 1s), HandOver::NotRunning);
  {
    const Instance gone(Behaviour{});
    EXPECT_TRUE(someoneListens(dir_ / "app.tidewell.Tidewell.sock"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "app.tidewell.Tidewell.sock")) << "the listener removes its socket";
  EXPECT_EQ(handOver("open", 1s), HandOver::NotRunning);
}

} // namespace
} // namespace tdw::instance
