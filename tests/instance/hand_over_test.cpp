// The single-instance protocol without the application: the message and
// answer lines, reading a line however it arrives, the lock that decides
// which start runs and what its holder says in it (also on a full disk),
// and a sender against a listening side that answers, closes, keeps
// silent, takes no connections at all, has no socket, has not said where
// it listens, runs without its lock file, or is another user's.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "instance/claim.h"
#include "instance/hand_over.h"
#include "instance/lock.h"
#include "instance/paths.h"
#include "instance/protocol.h"
#include "instance/socket.h"
#include "instance/start_status.h"
#include "support/file_text.h"
#include "support/full_file_system.h"
#include "support/instance_listening.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::instance {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = HandOverResult::Kind;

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

  for (const Answer& answer : {Answer{}, Answer{Answer::Kind::DeviceNotFound, {}},
                               Answer{Answer::Kind::NoDeviceList, "Start fehlgeschlagen: JSON: kaputt"},
                               Answer{Answer::Kind::NotDone, "Tidewell kann diese Adresse nicht lesen."}}) {
    std::string line = answerLine(answer);
    ASSERT_TRUE(line.ends_with('\n'));
    line.pop_back();
    EXPECT_EQ(parseAnswer(line), answer) << line;
  }
  EXPECT_EQ(parseAnswer("ok"), std::nullopt);
  EXPECT_EQ(parseAnswer(""), std::nullopt);
  EXPECT_EQ(parseAnswer("NOLIST"), std::nullopt);
  EXPECT_EQ(parseAnswer("NOTDONE"), std::nullopt);
}

// A reason from outside stays one line that the sender reads whole: line
// breaks become blanks, and a long one is cut before a character, not in it.
TEST(InstanceProtocol, AReasonStaysOneReadableLine) {
  const std::string broken = answerLine({Answer::Kind::NoDeviceList, std::string("Netzwerkfehler:\r\nweg\0da", 23)});
  EXPECT_EQ(broken, std::string("NOLIST Netzwerkfehler:  weg da\n"));

  // "NOLIST " leaves kMaxAnswerLine - 7 bytes, which end inside the "ö".
  const std::string long_reason = std::string(kMaxAnswerLine - 10, 'x') + "äöü";
  const std::string line = answerLine({Answer::Kind::NoDeviceList, long_reason});
  EXPECT_LE(line.size(), kMaxAnswerLine + 1);
  EXPECT_TRUE(line.ends_with("xä\n")) << "cut before the lead byte of ö";
  LineReader reader(kMaxAnswerLine);
  EXPECT_EQ(reader.add(line), LineReader::State::Complete);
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
  std::vector<std::string> answer_pieces;    // written in turn, with a pause between
  bool keep_open = false;                    // stay silent until the test ends
  bool drop_first_unread = false;            // close the first connection with its line unread
  std::chrono::milliseconds accept_after{0}; // takes no connection before then
};

// The running instance's stand-in, on the library's own listening side: it
// holds the lock, takes one message and behaves as told.
class Instance {
 public:
  explicit Instance(Behaviour behaviour)
      : lock_(InstanceLock::take(*lockPath()).lock), listener_(lock_ ? Listener::open(*lock_) : nullptr),
        thread_([this, behaviour = std::move(behaviour)] { serve(behaviour); }) {}
  ~Instance() {
    done_ = true;
    thread_.join();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool listening() const { return listener_ != nullptr; }
  // The message taken, once the instance has read it; none when it has not
  // come within the wait.
  std::optional<std::string> messageWithin(std::chrono::milliseconds wait) const {
    if (taken_.wait_for(wait) != std::future_status::ready) return std::nullopt;
    return taken_.get();
  }
  // Whether its sender still waited when the message was read; false when
  // no message came within the wait.
  bool senderWaited(std::chrono::milliseconds wait = 10s) const {
    return taken_.wait_for(wait) == std::future_status::ready && sender_waited_;
  }

 private:
  int nextConnection() const {
    int connection = -1;
    while (listener_ && !done_ && (connection = listener_->accept()) < 0) std::this_thread::sleep_for(5ms);
    return connection;
  }

  void serve(const Behaviour& behaviour) {
    const auto accept_from = std::chrono::steady_clock::now() + behaviour.accept_after;
    while (!done_ && std::chrono::steady_clock::now() < accept_from) std::this_thread::sleep_for(5ms);
    int connection = nextConnection();
    if (connection >= 0 && behaviour.drop_first_unread) {
      pollfd ready{connection, POLLIN, 0};
      ::poll(&ready, 1, 5000);
      ::close(connection);
      connection = nextConnection();
    }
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
    sender_waited_ = senderWaits(connection);
    message_.set_value(reader.line());
    for (const std::string& piece : behaviour.answer_pieces) {
      ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(20ms);
    }
    while (behaviour.keep_open && !done_) std::this_thread::sleep_for(5ms);
    ::close(connection);
  }

  std::optional<InstanceLock> lock_;
  std::unique_ptr<Listener> listener_;
  std::atomic<bool> done_{false};
  bool sender_waited_ = false; // set before the message is
  std::promise<std::string> message_;
  std::shared_future<std::string> taken_ = message_.get_future().share();
  std::thread thread_;
};

// Each test with a configuration and a runtime folder of its own.
class InstanceHandOver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir((dir_ / "run").c_str(), 0700), 0); }

  std::string lockFile() const { return *lockPath(); }
  std::string socketFile() const { return *socketPathFor(lockFile()); }

  test::ScratchDir dir_;
  test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").string()};
};

TEST_F(InstanceHandOver, TheSenderLearnsWhatTheInstanceAnswered) {
  const struct {
    const char* name;
    Behaviour behaviour;
    Kind kind;
    Answer expected;
  } cases[] = {
      {"done", {{"OK\n"}}, Kind::Answered, {}},
      {"device not found", {{"NOTFOUND\n"}}, Kind::Answered, {Answer::Kind::DeviceNotFound, {}}},
      {"an answer in pieces", {{"NOT", "FOUND\n"}}, Kind::Answered, {Answer::Kind::DeviceNotFound, {}}},
      {"no device list", {{"NOLIST Tailscale: nicht gefunden\n"}}, Kind::Answered,
       {Answer::Kind::NoDeviceList, "Tailscale: nicht gefunden"}},
      {"not done", {{"NOTDONE Tidewell wird beendet.\n"}}, Kind::Answered,
       {Answer::Kind::NotDone, "Tidewell wird beendet."}},
      // A line read and never answered may or may not have been carried
      // out: that is no success.
      {"closed without an answer", {}, Kind::EndedUnanswered, {}},
      {"an answer of an unknown kind", {{"VIELLEICHT\n"}}, Kind::EndedUnanswered, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Instance instance(c.behaviour);
    ASSERT_TRUE(instance.listening());
    const HandOverResult handed = handOver("tidewell://ssh/nas", {10s, 10s});
    EXPECT_EQ(handed.kind, c.kind);
    EXPECT_EQ(handed.answer, c.expected);
    EXPECT_EQ(instance.messageWithin(10s), "tidewell://ssh/nas");
    EXPECT_TRUE(instance.senderWaited());
  }
}

// A sender that has given up closes its connection: an instance that reads
// the line only then (it was stopped, or busy) sees that nobody waits for
// it any more, and does not carry it out.
TEST_F(InstanceHandOver, ALineWhoseSenderGaveUpIsNoLongerWanted) {
  const Instance late(Behaviour{{"OK\n"}, false, false, 1500ms});
  ASSERT_TRUE(late.listening());
  EXPECT_EQ(handOver("tidewell://ssh/nas", {10s, 300ms}).kind, Kind::Unanswered);
  EXPECT_EQ(late.messageWithin(10s), "tidewell://ssh/nas") << "the line was in the queue";
  EXPECT_FALSE(late.senderWaited());
}

// An instance that drops the connection with the line unread (it quits, or
// gave up waiting for the line) has not got it: the sender hands it over
// again, where closing after reading it counts as carried out.
TEST_F(InstanceHandOver, ALineLeftUnreadIsHandedOverAgain) {
  const Instance dropping(Behaviour{{"OK\n"}, false, true});
  ASSERT_TRUE(dropping.listening());
  const HandOverResult handed = handOver("tidewell://ssh/nas", {10s, 10s});
  EXPECT_EQ(handed.kind, Kind::Answered);
  EXPECT_EQ(dropping.messageWithin(10s), "tidewell://ssh/nas") << "a second connection brings the line";
}

// Silence is no success: an instance that has the line but never answers,
// and one that takes no connections at all (its queue is full), each end the
// hand-over once their wait is over.
TEST_F(InstanceHandOver, SilenceEndsTheHandOverAsUnanswered) {
  {
    const Instance silent(Behaviour{{}, true});
    ASSERT_TRUE(silent.listening());
    EXPECT_EQ(handOver("tidewell://vnc/nas", {10s, 300ms}).kind, Kind::Unanswered);
  }
  // A listener nobody accepts on, its queue filled up.
  const auto held = InstanceLock::take(lockFile());
  ASSERT_TRUE(held.lock);
  const auto listener = Listener::open(*held.lock);
  ASSERT_TRUE(listener);
  std::vector<int> queued;
  for (Reach r; (r = reach(socketFile())).outcome == Reach::Outcome::Connected;) queued.push_back(r.socket);
  ASSERT_LT(queued.size(), 100u);
  EXPECT_TRUE(test::instanceListens(socketFile())) << "a full queue still counts as someone listening";
  EXPECT_EQ(handOver("tidewell://vnc/nas", {300ms, 10s}).kind, Kind::NotTaken);
  for (const int fd : queued) ::close(fd);

  EXPECT_EQ(noAnswerText(Kind::NotTaken, kUsualWaits),
            "Tidewell antwortet nicht: Die laufende Anwendung nimmt seit 10 Sekunden keine Aufträge an.");
  EXPECT_EQ(noAnswerText(Kind::Unanswered, kUsualWaits),
            "Tidewell antwortet nicht: Der Auftrag blieb 30 Sekunden ohne Antwort.");
}

TEST_F(InstanceHandOver, NobodyListening) {
  EXPECT_EQ(handOver("open", {1s, 1s}).kind, Kind::NotRunning);
  std::string socket;
  {
    const Instance gone(Behaviour{});
    socket = socketFile();
    EXPECT_TRUE(test::instanceListens(socket));
    const auto holder = readHolder(lockFile());
    ASSERT_TRUE(holder) << "the lock file names the socket";
    EXPECT_EQ(holder->socket, socket);
  }
  EXPECT_FALSE(fs::exists(socket)) << "the listener removes its socket";
  EXPECT_FALSE(readHolder(lockFile())) << "and its holder's word goes with the lock";
  EXPECT_EQ(handOver("open", {1s, 1s}).kind, Kind::NotRunning);
}

// The lock lies with the configuration, and its holder names its socket in
// it: a start without a runtime folder and with a temporary folder of its
// own (cron, sudo -u, an ssh session) finds the same instance. A second
// configuration of the same user has a lock and a socket of its own.
TEST_F(InstanceHandOver, EveryStartOfAConfigurationFindsItsInstance) {
  const Instance instance(Behaviour{{"OK\n"}});
  ASSERT_TRUE(instance.listening());
  EXPECT_EQ(fs::path(lockFile()), dir_ / "config" / "Tidewell" / "instance.lock");
  const std::string first_socket = socketFile();
  {
    const test::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    const test::ScopedEnv own_tmp("TMPDIR", (dir_ / "tmp").string());
    EXPECT_EQ(handOver("tidewell://ssh/nas", {10s, 10s}).kind, Kind::Answered);
    EXPECT_EQ(instance.messageWithin(10s), "tidewell://ssh/nas");
  }
  const test::ScopedEnv other("XDG_CONFIG_HOME", (dir_ / "other").string());
  EXPECT_NE(socketFile(), first_socket);
  const Claim claim = claimOrHandOver("open", {1s, 1s});
  EXPECT_TRUE(std::holds_alternative<BecameInstance>(claim));
}

// What a holder writes, and what a reader makes of it: only a whole word of
// a process that still runs counts.
TEST_F(InstanceHandOver, TheHoldersWord) {
  fs::create_directories(fs::path(lockFile()).parent_path());
  const pid_t me = ::getpid();
  const std::string pid = std::to_string(me);
  const struct {
    std::string word;
    std::optional<Holder> holder;
  } words[] = {
      {pid + "\nlistening /run/x.sock\n", Holder{me, Holder::State::Listening, "/run/x.sock", 0}},
      {pid + "\nnosocket 36\n", Holder{me, Holder::State::NoSocket, {}, 36}},
      {"-\n", std::nullopt}, // nothing said yet
      {"", std::nullopt},    // nor in a file an earlier version left
      {"-" + pid.substr(1) + "\nnosocket 36\n", std::nullopt}, // "-\n" half written over a word
      {pid + "\n", std::nullopt},
      {pid + "\nlistening /run/x.so", std::nullopt}, // still being written
      {pid + "\nlistening run/x.sock\n", std::nullopt},
      {pid + "\nnosocket\n", std::nullopt},
      {"x\nnosocket 2\n", std::nullopt},
      {"2147483000\nnosocket 2\n", std::nullopt}, // a process that has ended
  };
  for (const auto& w : words) {
    std::ofstream(lockFile(), std::ios::trunc) << w.word;
    const auto holder = readHolder(lockFile());
    EXPECT_EQ(holder.has_value(), w.holder.has_value()) << w.word;
    if (!holder || !w.holder) continue;
    EXPECT_EQ(holder->pid, w.holder->pid);
    EXPECT_EQ(holder->state, w.holder->state);
    EXPECT_EQ(holder->socket, w.holder->socket);
    EXPECT_EQ(holder->error, w.holder->error);
  }
  // A crashed holder's word does not keep the next start from running.
  std::ofstream(lockFile(), std::ios::trunc) << "2147483000\nnosocket 36\n";
  const Claim claim = claimOrHandOver("open", {1s, 1s});
  ASSERT_TRUE(std::holds_alternative<BecameInstance>(claim));
  EXPECT_EQ(test::file_text(lockFile()), "-\n") << "the new holder has said nothing yet";
}

// An instance that cannot listen (no runtime folder fits a socket) still
// holds the lock and says so: a start learns at once that it takes no
// messages, and does not become a second instance.
TEST_F(InstanceHandOver, AnInstanceWithoutASocketIsReportedAtOnce) {
  auto holder = InstanceLock::take(lockFile());
  ASSERT_TRUE(holder.lock);
  ASSERT_EQ(holder.lock->announceNoSocket(ENAMETOOLONG), 0);
  const auto started = std::chrono::steady_clock::now();
  const Claim claim = claimOrHandOver("tidewell://ssh/nas", {10s, 10s});
  ASSERT_TRUE(std::holds_alternative<HandOverResult>(claim));
  const HandOverResult handed = std::get<HandOverResult>(claim);
  EXPECT_EQ(handed.kind, Kind::Unreachable);
  EXPECT_EQ(handed.error, ENAMETOOLONG);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "no wait for a socket that will not come";
}

// A holder that listens without having said where (its word could not be
// written, as in the 0-byte file an earlier version leaves on a full disk)
// is found at the configuration's socket; so is an instance whose lock file
// was removed, or its whole configuration folder, while it ran: the start
// that takes the new file's lock hands its line to it and gives that lock
// up, rather than running beside it.
TEST_F(InstanceHandOver, AnInstanceIsFoundAtItsSocketWithoutItsWord) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> lose;
  } cases[] = {
      {"no word in the lock file", [](const fs::path& lock) { fs::resize_file(lock, 0); }},
      {"the lock file removed", [](const fs::path& lock) { fs::remove(lock); }},
      {"the configuration folder removed", [](const fs::path& lock) { fs::remove_all(lock.parent_path()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Instance instance(Behaviour{{"OK\n"}});
    ASSERT_TRUE(instance.listening());
    c.lose(lockFile());
    ASSERT_FALSE(readHolder(lockFile()));
    const Claim claim = claimOrHandOver("tidewell://ssh/nas", {10s, 10s});
    ASSERT_TRUE(std::holds_alternative<HandOverResult>(claim)) << "no second instance";
    EXPECT_EQ(std::get<HandOverResult>(claim).kind, Kind::Answered);
    EXPECT_EQ(instance.messageWithin(10s), "tidewell://ssh/nas");
  }
  // The lock the start took for a moment is free again.
  EXPECT_EQ(InstanceLock::take(lockFile()).outcome, InstanceLock::Outcome::Taken);
}

// The holder's word is written over the one before, and the file cut to its
// length: on a full disk the lock file that a run left behind keeps its
// block, not even for a moment giving it up to whatever else grows there,
// and takes every word. A 0-byte file (as earlier versions left it) has no
// block for one: the instance's socket listens all the same and says why.
TEST(InstanceWord, IsWrittenInPlaceOnAFullDisk) {
  const test::ScratchDir dir;
  fs::create_directory(dir / "config");
  const test::FullFileSystem disk(dir / "config");
  if (!disk.missing().empty()) GTEST_SKIP() << disk.missing();
  const std::string left_by_a_run = disk.reach(dir / "config" / "instance.lock");
  const std::string left_empty = disk.reach(dir / "config" / "older.lock");
  InstanceLock::take(left_by_a_run);
  std::ofstream(left_empty).flush();
  disk.fill();

  const std::string socket = "/run/user/0/" + std::string(90, 's') + ".sock";
  int unwritten = 0;
  {
    // Whatever else writes to the disk (logs that grow) takes a block the
    // moment the lock file gives it up.
    const test::GrowingFiles logs(disk.reach(dir / "config"), 4);
    for (int round = 0; round < 300 && unwritten == 0; ++round) {
      const auto held = InstanceLock::take(left_by_a_run);
      if (!held.lock || held.lock->announceListening(socket) != 0) ++unwritten;
    }
  }
  EXPECT_EQ(unwritten, 0);

  auto held = InstanceLock::take(left_by_a_run);
  ASSERT_TRUE(held.lock);
  EXPECT_EQ(held.lock->announceListening(socket), 0);
  ASSERT_TRUE(readHolder(left_by_a_run));
  EXPECT_EQ(readHolder(left_by_a_run)->socket, socket);
  EXPECT_EQ(held.lock->announceNoSocket(ENAMETOOLONG), 0) << "a shorter word over a longer one";
  ASSERT_TRUE(readHolder(left_by_a_run));
  EXPECT_EQ(readHolder(left_by_a_run)->error, ENAMETOOLONG);
  held.lock.reset();
  EXPECT_EQ(test::file_text(left_by_a_run), "-\n");

  const test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
  fs::create_directory(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  auto older = InstanceLock::take(left_empty);
  ASSERT_TRUE(older.lock);
  EXPECT_EQ(older.lock->announceNoSocket(ENAMETOOLONG), ENOSPC);
  const auto listener = Listener::open(*older.lock);
  ASSERT_TRUE(listener) << "the socket listens without the word";
  EXPECT_EQ(listener->wordError(), ENOSPC);
  EXPECT_TRUE(test::instanceListens(listener->path()));
  EXPECT_EQ(unsaidSocketText("/k/instance.lock", ENOSPC),
            "Tidewell nimmt Aufträge nur von Starts mit demselben Laufzeitordner an: Die Sperrdatei /k/instance.lock "
            "lässt sich nicht beschreiben (Kein Speicherplatz mehr frei (Code 28)).");
}

// A lock file that cannot be made (its folder is a file) or opened (a
// symbolic link, which the lock never follows, or a folder in its place)
// lets no start run, and the start's text says which it was.
TEST_F(InstanceHandOver, NoStartRunsWithoutTheLock) {
  const fs::path folder = dir_ / "config" / "Tidewell";
  const struct {
    const char* name;
    std::function<void()> make;
    int error;
    std::string why;
  } cases[] = {
      {"its folder is a file", [&] { std::ofstream(dir_ / "config") << "kein Ordner"; }, ENOTDIR,
       " lässt sich nicht anlegen (Ist kein Ordner (Code 20))."},
      {"a symbolic link",
       [&] {
         fs::create_directories(folder);
         fs::create_symlink(dir_ / "anderswo", lockFile());
       },
       ELOOP, " lässt sich nicht öffnen, weil sie ein symbolischer Link ist."},
      {"a folder in its place", [&] { fs::create_directories(lockFile()); }, EISDIR,
       " lässt sich nicht öffnen (Ist ein Ordner (Code 21))."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "config");
    c.make();
    const Claim claim = claimOrHandOver("open", {1s, 1s});
    ASSERT_TRUE(std::holds_alternative<HandOverResult>(claim));
    const HandOverResult handed = std::get<HandOverResult>(claim);
    EXPECT_EQ(handed.kind, Kind::NoLock);
    EXPECT_EQ(handed.error, c.error);
    EXPECT_EQ(noLockText(lockFile(), handed.error),
              "Tidewell kann nicht starten: Die Sperrdatei " + lockFile() + c.why);
  }
  EXPECT_FALSE(fs::exists(dir_ / "anderswo")) << "nothing is made where the link points";
}

// Only the lock's holder makes the socket file: one left by a crashed run is
// replaced, and a listener that ends removes only the file it made.
TEST_F(InstanceHandOver, TheLockHolderOwnsTheSocketFile) {
  auto first = InstanceLock::take(lockFile());
  ASSERT_EQ(first.outcome, InstanceLock::Outcome::Taken);
  EXPECT_EQ(InstanceLock::take(lockFile()).outcome, InstanceLock::Outcome::HeldElsewhere);
  {
    // A crashed run's socket file: bound, nobody listening.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto address = socketAddress(socketFile());
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ::close(dead);
  }
  auto listener = Listener::open(*first.lock);
  ASSERT_TRUE(listener);
  EXPECT_TRUE(test::instanceListens(socketFile()));
  struct stat info {};
  ASSERT_EQ(::stat(socketFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "only the user may connect";

  EXPECT_EQ(listener->path(), socketFile());
  // Someone else's file at the path by the time the listener ends stays.
  fs::remove(socketFile());
  std::ofstream(socketFile()).put('x');
  listener.reset();
  EXPECT_TRUE(fs::exists(socketFile()));

  first.lock.reset();
  EXPECT_EQ(InstanceLock::take(lockFile()).outcome, InstanceLock::Outcome::Taken) << "the lock ends with its holder";
}

// A process of another user (nobody), started by root, with a socket at a
// path: listening there, or connected to a listener there. It keeps the
// socket until the object ends, which then reaps it.
class OtherUsersSocket {
 public:
  static constexpr uid_t kNobody = 65534;
  enum class Role { Listening, Connected };

  OtherUsersSocket(Role role, const std::string& path) {
    const auto address = socketAddress(path);
    int report[2], hold[2];
    if (!address || ::pipe2(report, O_CLOEXEC) != 0) return;
    if (::pipe2(hold, O_CLOEXEC) != 0) {
      ::close(report[0]);
      ::close(report[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      run(role, *address, report[1], hold[0]);
    }
    ::close(report[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char done = 0;
    ssize_t got;
    do {
      got = ::read(report[0], &done, 1);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    ready_ = pid_ > 0 && got == 1;
  }
  ~OtherUsersSocket() {
    if (hold_ >= 0) ::close(hold_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  OtherUsersSocket(const OtherUsersSocket&) = delete;
  OtherUsersSocket& operator=(const OtherUsersSocket&) = delete;

  // Whether it listens, or is connected.
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

 private:
  // The child, between fork and exit: system calls only. It reports one
  // byte once its socket is ready, then waits for its end of `hold`.
  [[noreturn]] static void run(Role role, const sockaddr_un& address, int report, int hold) {
    // Of root's groups it keeps none.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const bool ready = role == Role::Listening ? ::bind(fd, at, sizeof address) == 0 && ::listen(fd, 4) == 0
                                               : ::connect(fd, at, sizeof address) == 0;
    if (!ready || ::write(report, "r", 1) != 1) ::_exit(2);
    char none;
    while (::read(hold, &none, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int hold_ = -1; // the child keeps its socket until this end is closed
  bool ready_ = false;
};

// A suite of its own: only root can act as another user.
class InstanceHandOverAsRoot : public InstanceHandOver {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    InstanceHandOver::SetUp();
  }
  // A folder below the scratch folder in which the other user can make its
  // socket.
  fs::path theirFolder() const {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    fs::create_directory(dir_ / "theirs");
    EXPECT_EQ(::chown((dir_ / "theirs").c_str(), OtherUsersSocket::kNobody, OtherUsersSocket::kNobody), 0);
    return dir_ / "theirs";
  }
};

// Another user's listener is no instance of this user's, wherever a start
// finds it: at the configuration's socket path, or at the socket a holder's
// word names (here with that process's own number). The start does not
// hand its line to it.
TEST_F(InstanceHandOverAsRoot, AListenerOfAnotherUserIsNoInstance) {
  const fs::path theirs = theirFolder() / "instance.sock";
  const OtherUsersSocket listener(OtherUsersSocket::Role::Listening, theirs);
  ASSERT_TRUE(listener.ready());
  {
    SCOPED_TRACE("at the configuration's socket path");
    // Put there by root: the runtime folder is the user's alone.
    fs::rename(theirs, socketFile());
    EXPECT_FALSE(test::instanceListens(socketFile()));
    const Claim claim = claimOrHandOver("tidewell://ssh/nas", {1s, 1s});
    EXPECT_TRUE(std::holds_alternative<BecameInstance>(claim)) << "the start runs itself";
    fs::rename(socketFile(), theirs);
  }
  {
    SCOPED_TRACE("named by the lock's holder");
    const auto held = InstanceLock::take(lockFile());
    ASSERT_TRUE(held.lock);
    std::ofstream(lockFile(), std::ios::trunc) << listener.pid() << "\nlistening " << theirs.string() << "\n";
    ASSERT_TRUE(readHolder(lockFile()));
    const Claim claim = claimOrHandOver("tidewell://ssh/nas", {1s, 1s});
    ASSERT_TRUE(std::holds_alternative<HandOverResult>(claim));
    EXPECT_EQ(std::get<HandOverResult>(claim).kind, Kind::NotTaken) << "nobody took the line";
  }
}

// A connection of another user is closed unread, even one that reaches the
// socket (here its folder and file are opened to everyone, so that only the
// listener's own check stands); the user's own connections are taken.
TEST_F(InstanceHandOverAsRoot, AConnectionOfAnotherUserIsNotTaken) {
  auto held = InstanceLock::take(lockFile());
  ASSERT_TRUE(held.lock);
  const auto listener = Listener::open(*held.lock);
  ASSERT_TRUE(listener);
  const std::string socket = listener->path();
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
  fs::permissions(dir_ / "run", fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
  fs::permissions(socket, fs::perms::all, fs::perm_options::replace);

  const OtherUsersSocket theirs(OtherUsersSocket::Role::Connected, socket);
  ASSERT_TRUE(theirs.ready()) << "the other user is connected";
  const int taken = listener->accept();
  if (taken >= 0) ::close(taken);
  EXPECT_LT(taken, 0) << "its connection is not taken";

  const Reach own = reach(socket);
  ASSERT_EQ(own.outcome, Reach::Outcome::Connected);
  const int accepted = listener->accept();
  EXPECT_GE(accepted, 0) << "the user's own is";
  if (accepted >= 0) ::close(accepted);
  ::close(own.socket);
}

// A start that finds the lock taken but nobody listening waits for the
// holder rather than becoming a second instance: it hands its line over once
// the holder listens, takes the lock itself when the holder ends first, and
// gives up as not taken when neither happens in time.
TEST_F(InstanceHandOver, AStartWaitsForTheLocksHolder) {
  auto holder = InstanceLock::take(lockFile());
  ASSERT_TRUE(holder.lock);
  EXPECT_EQ(std::get<HandOverResult>(claimOrHandOver("open", {300ms, 1s})).kind, Kind::NotTaken);

  auto waiting = std::async(std::launch::async, [] { return claimOrHandOver("tidewell://ssh/nas", {20s, 20s}); });
  std::this_thread::sleep_for(200ms);
  auto listener = Listener::open(*holder.lock);
  ASSERT_TRUE(listener);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int connection = -1;
  while ((connection = listener->accept()) < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(connection, 0) << "the waiting start connects once the holder listens";
  char line[64] = {};
  for (std::size_t got = 0; (got == 0 || line[got - 1] != '\n') && std::chrono::steady_clock::now() < deadline;) {
    pollfd ready{connection, POLLIN, 0};
    ::poll(&ready, 1, 1000);
    const ssize_t n = ::recv(connection, line + got, sizeof line - 1 - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    if (n == 0 || got == sizeof line - 1) break;
  }
  EXPECT_STREQ(line, "tidewell://ssh/nas\n");
  sendAnswer(connection, Answer{});
  ::close(connection);
  const Claim handed = waiting.get();
  ASSERT_TRUE(std::holds_alternative<HandOverResult>(handed));
  EXPECT_EQ(std::get<HandOverResult>(handed).kind, Kind::Answered);

  // The holder crashes: its socket file stays, its lock goes.
  listener.reset();
  auto next = std::async(std::launch::async, [] { return claimOrHandOver("open", {20s, 20s}); });
  std::this_thread::sleep_for(200ms);
  holder.lock.reset();
  EXPECT_TRUE(std::holds_alternative<BecameInstance>(next.get()));
}

// However many starts happen at once, one becomes the instance and every
// other one hands its line to it.
TEST_F(InstanceHandOver, OfManyStartsAtOnceOneRuns) {
  constexpr int kStarts = 12;
  std::atomic<int> ready{0};
  std::promise<void> go;
  const std::shared_future<void> started = go.get_future().share();
  std::mutex mutex;
  std::vector<std::string> carried_out; // by the winner, as it takes the lines
  std::atomic<int> winners{0};
  std::atomic<bool> finished{false};

  const auto start = [&](int i) -> Claim {
    ++ready;
    started.wait();
    Claim claim = claimOrHandOver("tidewell://ssh/device-" + std::to_string(i), {20s, 20s});
    if (auto* became = std::get_if<BecameInstance>(&claim)) {
      ++winners;
      // The winner listens and carries out what the others hand over.
      auto listener = Listener::open(became->lock);
      EXPECT_TRUE(listener);
      while (listener && !finished) {
        const int connection = listener->accept();
        if (connection < 0) {
          std::this_thread::sleep_for(2ms);
          continue;
        }
        std::string line;
        char ch;
        for (int tries = 0; tries < 500 && !line.ends_with('\n'); ++tries) {
          if (::recv(connection, &ch, 1, 0) == 1) {
            line += ch;
          } else {
            std::this_thread::sleep_for(2ms);
          }
        }
        if (senderWaits(connection)) {
          const std::lock_guard lock(mutex);
          carried_out.push_back(line);
        }
        sendAnswer(connection, Answer{});
        ::close(connection);
      }
    }
    return claim;
  };
  std::vector<std::future<Claim>> starts;
  for (int i = 0; i < kStarts; ++i) starts.push_back(std::async(std::launch::async, start, i));
  while (ready < kStarts) std::this_thread::sleep_for(1ms);
  go.set_value();

  // All but the winner end; the winner serves until then.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  const auto ended = [&starts] {
    int n = 0;
    for (auto& s : starts) n += s.wait_for(0s) == std::future_status::ready ? 1 : 0;
    return n;
  };
  while (ended() < kStarts - 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  std::vector<std::string> expected;
  int handed_over = 0;
  std::vector<std::future<Claim>> winner;
  for (int i = 0; i < kStarts; ++i) {
    if (starts[i].wait_for(0s) != std::future_status::ready) {
      winner.push_back(std::move(starts[i])); // still serving
      continue;
    }
    const Claim claim = starts[i].get();
    ASSERT_TRUE(std::holds_alternative<HandOverResult>(claim));
    EXPECT_EQ(std::get<HandOverResult>(claim).kind, Kind::Answered);
    expected.push_back("tidewell://ssh/device-" + std::to_string(i) + "\n");
    ++handed_over;
  }
  finished = true;
  for (auto& w : winner) EXPECT_TRUE(std::holds_alternative<BecameInstance>(w.get()));
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(handed_over, kStarts - 1);
  // Each line once: a list, so that a line carried out twice shows.
  const std::lock_guard lock(mutex);
  std::sort(carried_out.begin(), carried_out.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(carried_out, expected);
}

} // namespace
} // namespace tdw::instance
