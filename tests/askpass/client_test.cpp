// The helper's broker client against the real broker, and against small
// stand-ins for a broker that is gone, silent, foreign or talks nonsense.

#include "askpass/client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "askpass/askpass.h"
#include "support/scratch_dir.h"

namespace tdw::askpass {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Limit for calls that are expected to get an answer; the silent case uses a shorter one.
constexpr std::chrono::milliseconds kLimit = 5s;

// Returns a listening Unix socket bound at path, or -1 when bind or listen fails, for example
// because a file already exists there.
int listening_socket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Takes one connection, reads the request line and answers with fixed bytes
// then closes; or, when `silent`, keeps the connection open without a word
// until it goes.
class CannedBroker {
 public:
  // The serving thread starts at once, so the socket accepts a client as soon as the constructor
  // returns.
  CannedBroker(const fs::path& path, std::string answer, bool silent = false)
      : listener_(listening_socket(path)), answer_(std::move(answer)), silent_(silent) {
    thread_ = std::thread([this] { serve(); });
  }
  // done_ is set before the join so that serve leaves its accept loop or its silent wait. The
  // listener is closed only once the thread no longer uses it.
  ~CannedBroker() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  // The request as received, once the stand-in has answered and closed.
  std::string request() {
    // For a broker that is not silent, the thread ends by itself once it has answered; the join
    // waits for that, which makes request_ complete. After this call the destructor finds the
    // thread no longer joinable and skips its own join.
    done_ = true;
    thread_.join();
    return request_;
  }

 private:
  void serve() {
    int conn = -1;
    // Polls in 20 ms slices so that a done_ set by the test is noticed even when no client ever
    // connects.
    while (!done_ && conn < 0) {
      pollfd pfd{listener_, POLLIN, 0};
      if (::poll(&pfd, 1, 20) > 0) conn = ::accept(listener_, nullptr, nullptr);
    }
    if (conn < 0) return;
    char c = 0;
    while (request_.find('\n') == std::string::npos && ::read(conn, &c, 1) == 1) request_ += c;
    if (!silent_) (void)!::write(conn, answer_.data(), answer_.size());
    while (silent_ && !done_) std::this_thread::sleep_for(10ms);
    ::close(conn);
  }

  int listener_;
  std::string answer_;
  bool silent_;
  std::string request_;
  // Atomic because the test thread sets it while the serving thread reads it.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The real broker's side: a token yields its password once, and a second use or an unknown token
// is a refusal rather than an unreachable broker.
TEST(BrokerClient, TokenGetsItsPasswordOnceFromTheRealBroker) {
  test::ScratchDir dir;
  Askpass broker;
  ASSERT_FALSE(broker.start(dir.path()));
  const fs::path socket = *broker.socket_path();
  // Quotes, dollar sign, spaces and non-ASCII letters check that the password comes back byte for
  // byte.
  const std::string password = "pä ss 'w\"$ört";
  const std::string token = broker.register_password(password);

  const BrokerReply first = ask_broker(socket, token, kLimit);
  ASSERT_EQ(first.kind(), BrokerReply::Kind::Password) << first.problem();
  EXPECT_EQ(first.password(), password);

  EXPECT_EQ(ask_broker(socket, token, kLimit).kind(), BrokerReply::Kind::Refused);
  EXPECT_EQ(ask_broker(socket, "0123456789abcdef0123456789abcdef", kLimit).kind(), BrokerReply::Kind::Refused);
  // Zero pending entries shows that the used token was removed, not merely marked.
  EXPECT_EQ(broker.pending_for_test(), 0u);
}

TEST(BrokerClient, AnswersThatAreNeitherPasswordNorRefusal) {
  const struct {
    const char* name;
    std::string answer;
    bool silent;
    std::string problem;
  } cases[] = {
      {"closed at once", "", false, "Verbindung ohne Antwort geschlossen"},
      {"another protocol", "HELLO\n", false, "unverständliche Antwort"},
      {"cut off before the line feed", "OK secret", false, "unverständliche Antwort"},
      {"refusal without line feed", "ERR", false, "unverständliche Antwort"},
      {"longer than any password", "OK " + std::string(kMaxAnswer, 'x') + "\n", false, "Antwort zu lang"},
      {"never answers", "", true, "keine Antwort innerhalb von 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    CannedBroker canned(dir / "b.sock", c.answer, c.silent);
    // The silent case gets 300 ms so the test does not wait the full 5 s; the expected problem
    // text quotes that limit.
    const BrokerReply reply = ask_broker(dir / "b.sock", "tok", c.silent ? 300ms : kLimit);
    EXPECT_EQ(reply.kind(), BrokerReply::Kind::Unreachable);
    EXPECT_EQ(reply.problem(), c.problem);
    EXPECT_EQ(reply.password(), "");
    if (!c.silent) {
      // Shows the client sends the token as one line in the form "GET <token>\n".
      EXPECT_EQ(canned.request(), "GET tok\n");
    }
  }
}

TEST(BrokerClient, BrokerThatIsGone) {
  test::ScratchDir dir;
  // A socket file that nobody listens on any more, as after a crash.
  int dead = listening_socket(dir / "dead.sock");
  // The listener was closed right after binding, so the socket file stays but a connect to it is
  // refused.
  ASSERT_GE(dead, 0);
  ::close(dead);
  // A plain file where a folder of the path should be.
  const int plain = ::open((dir / "plain").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  // A regular file used as a folder in the path gives "Ist kein Ordner".
  ASSERT_GE(plain, 0);
  ::close(plain);

  const struct {
    fs::path socket;
    std::string problem;
  } cases[] = {
      {dir / "missing.sock", "Socket fehlt"},
      {dir / "dead.sock", "niemand nimmt am Socket an"},
      {dir / "plain" / "b.sock", "Ist kein Ordner"},
      {dir / std::string(120, 'x'), "Socket-Pfad ungültig oder zu lang"},
      {"", "Socket-Pfad ungültig oder zu lang"},
  };
  // A name of 120 characters does not fit a socket address, and an empty path is rejected with the
  // same text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.socket);
    const BrokerReply reply = ask_broker(c.socket, "tok", kLimit);
    EXPECT_EQ(reply.kind(), BrokerReply::Kind::Unreachable);
    EXPECT_EQ(reply.problem(), c.problem);
  }
}

// A suite of its own: only root can act as another user.
TEST(BrokerClientAsRoot, SocketOfAnotherUserIsNotAsked) {
  // Skipped without root, because only root can switch to the user nobody.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  test::ScratchDir dir;
  fs::create_directory(dir / "shared");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  // The shared folder is open to everyone so that nobody can bind its socket there.
  fs::permissions(dir / "shared", fs::perms::all);
  const std::string path = (dir / "shared" / "b.sock").string();

  int ready[2];
  // The child writes one byte to the pipe once it is listening, so ask_broker runs only after the
  // foreign socket exists.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here on: another user's listener that would
    // hand out a password of its choosing.
    ::close(ready[0]);
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(10);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    for (std::size_t i = 0; i < path.size() && i < sizeof addr.sun_path - 1; ++i) addr.sun_path[i] = path[i];
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) ::_exit(11);
    (void)!::write(ready[1], "r", 1);
    int conn = ::accept(fd, nullptr, nullptr);
    (void)!::write(conn, "OK planted\n", 11);
    ::_exit(0);
  }
  ::close(ready[1]);
  char r = 0;
  // Blocks until the child reports that it is listening.
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  ::close(ready[0]);

  // The planted password must not come back: the socket's other owner alone makes the broker
  // unreachable.
  const BrokerReply reply = ask_broker(path, "tok", kLimit);
  EXPECT_EQ(reply.kind(), BrokerReply::Kind::Unreachable);
  EXPECT_EQ(reply.problem(), "Socket gehört einem anderen Benutzer");
  ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace tdw::askpass
