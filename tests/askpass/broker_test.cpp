#include "askpass/askpass.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "askpass/stale_sockets.h"
#include "support/broker_client.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::askpass {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The id of a process that has ended and been reaped.
int ended_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(broker_.start(dir_.path())); }

  fs::path socket() const { return *broker_.socket_path(); }

  test::ScratchDir dir_;
  Askpass broker_;
};

TEST_F(BrokerTest, SocketAndFolderArePrivate) {
  EXPECT_EQ(socket(), dir_ / "run" / ("askpass-" + std::to_string(::getpid()) + ".sock"));
  EXPECT_EQ(mode_of(dir_ / "run"), 0700u);
  EXPECT_EQ(mode_of(socket()), 0600u);
  EXPECT_TRUE(fs::is_socket(socket()));
}

TEST_F(BrokerTest, LineProtocol) {
  struct Case {
    const char* name;
    std::string request; // "{t}" stands for a fresh token of "pw"
    bool half_close;
    std::string answer;
  };
  const Case cases[] = {
      {"plain request", "GET {t}\n", false, "OK pw\n"},
      {"token trimmed", "GET  {t} \r\n", false, "OK pw\n"},
      {"surrounding white space", "  GET {t}\n", false, "OK pw\n"},
      {"no line feed, sending side closed", "GET {t}", true, "OK pw\n"},
      {"verb in lower case", "get {t}\n", false, "ERR\n"},
      {"unknown token", "GET 00000000000000000000000000000000\n", false, "ERR\n"},
      {"verb without token", "GET\n", false, "ERR\n"},
      {"only a line feed", "\n", false, "ERR\n"},
      {"other request", "PUT {t}\n", false, "ERR\n"},
      {"overlong line", "GET {t}" + std::string(9000, ' ') + "\n", false, "ERR\n"},
      {"invalid UTF-8: no answer", "GET {t}\xFF\n", false, ""},
      {"closed at once: no answer", "", true, ""},
  };
  for (const auto& c : cases) {
    std::string request = c.request;
    if (auto at = request.find("{t}"); at != std::string::npos) {
      request.replace(at, 3, broker_.register_password("pw"));
    }
    EXPECT_EQ(test::ask_broker(socket(), request, c.half_close), c.answer) << c.name;
  }
}

TEST_F(BrokerTest, SecondRequestWithSameTokenGetsErr) {
  std::string token = broker_.register_password("pässwörd with spaces");
  EXPECT_EQ(test::ask_broker(socket(), "GET " + token + "\n"), "OK pässwörd with spaces\n");
  EXPECT_EQ(test::ask_broker(socket(), "GET " + token + "\n"), "ERR\n");
}

// A reset of the settings deletes the configuration folder, and with it the
// socket: a launch's look at the broker binds it anew, at the same place and
// with the tokens it holds; a socket still there is left as it is.
TEST_F(BrokerTest, ASocketWhoseFileWasRemovedIsBoundAnewForTheNextLaunch) {
  const fs::path first = socket();
  struct stat before {};
  ASSERT_EQ(::lstat(first.c_str(), &before), 0);
  EXPECT_EQ(broker_.serving_path(), first);
  struct stat after {};
  ASSERT_EQ(::lstat(first.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a socket that is there is not bound again";

  const std::string token = broker_.register_password("pw");
  fs::remove_all(dir_.path());
  EXPECT_EQ(broker_.serving_path(), first);
  EXPECT_TRUE(fs::is_socket(first));
  EXPECT_EQ(mode_of(dir_ / "run"), 0700u);
  EXPECT_EQ(test::ask_broker(first, "GET " + token + "\n"), "OK pw\n");
}

TEST_F(BrokerTest, SilentClientIsDroppedAfterTwoSeconds) {
  // Closed without an answer well before the client's own 5 s limit.
  EXPECT_EQ(test::ask_broker(socket(), "GET ", false, 5000), "");
}

TEST_F(BrokerTest, ConcurrentRequestsForOneTokenGetOneOk) {
  std::string token = broker_.register_password("secret");
  std::atomic<int> ok{0}, err{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&] {
      auto answer = test::ask_broker(socket(), "GET " + token + "\n");
      if (answer == "OK secret\n") ++ok;
      if (answer == "ERR\n") ++err;
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(err.load(), 7);
}

// A suite of its own: only root can act as another user.
class BrokerTestAsRoot : public BrokerTest {};

TEST_F(BrokerTestAsRoot, ConnectionFromAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Let the other user reach the socket, so that only the peer check stands.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(dir_ / "run", fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(socket(), fs::perms::all);
  std::string token = broker_.register_password("secret");
  std::string request = "GET " + token + "\n";
  std::string path = socket().string();

  pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here on: exit 0 = refused without an answer.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(10);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    for (std::size_t i = 0; i < path.size() && i < sizeof addr.sun_path - 1; ++i) addr.sun_path[i] = path[i];
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
    // The broker may already have closed the connection: no SIGPIPE.
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[64];
    ::_exit(::read(fd, buf, sizeof buf) > 0 ? 12 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The refused request did not use the token up.
  EXPECT_EQ(test::ask_broker(socket(), request), "OK secret\n");
}

// A broker that ends takes its socket with it; a broker that has bound the
// same path since (the same process and folder) keeps its own.
TEST(BrokerStart, AnEndingBrokerRemovesOnlyItsOwnSocket) {
  test::ScratchDir dir;
  auto first = std::make_unique<Askpass>();
  ASSERT_FALSE(first->start(dir.path()));
  const fs::path path = *first->socket_path();
  Askpass second;
  ASSERT_FALSE(second.start(dir.path()));
  ASSERT_EQ(second.socket_path(), path);
  first.reset();
  ASSERT_TRUE(fs::is_socket(path)) << "the later broker's socket stays";
  const std::string token = second.register_password("pw");
  EXPECT_EQ(test::ask_broker(path, "GET " + token + "\n"), "OK pw\n");

  const std::string unused = second.register_password("pw");
  second.stop();
  EXPECT_EQ(second.socket_path(), std::nullopt);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(test::ask_broker(path, "GET " + unused + "\n"), std::nullopt);
  second.stop(); // a second stop does nothing
}

TEST(BrokerStart, RemovesStaleSocketsOnly) {
  test::ScratchDir dir;
  fs::create_directories(dir / "run");
  int gone = ended_pid();
  const std::string own = "askpass-" + std::to_string(::getpid()) + ".sock";
  const std::string stale = "askpass-" + std::to_string(gone) + ".sock";
  const std::string stale_plus = "askpass-+" + std::to_string(gone) + ".sock";
  // pid 1 runs (and belongs to another user unless the test runs as root).
  for (const std::string& name : {own, stale, stale_plus, std::string("askpass-1.sock"),
                                 std::string("askpass-12ab.sock"), std::string("askpass-.sock"),
                                 std::string("notes.txt")}) {
    std::ofstream(dir / "run" / name) << "x";
  }
  Askpass broker;
  ASSERT_FALSE(broker.start(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "run" / stale));
  EXPECT_FALSE(fs::exists(dir / "run" / stale_plus));
  for (const char* kept : {"askpass-1.sock", "askpass-12ab.sock", "askpass-.sock", "notes.txt"}) {
    EXPECT_TRUE(fs::exists(dir / "run" / kept)) << kept;
  }
  // The leftover of an earlier process with this id was replaced by the socket.
  EXPECT_TRUE(fs::is_socket(dir / "run" / own));
}

TEST(BrokerStart, SocketPidParsing) {
  EXPECT_EQ(socket_pid("askpass-123.sock"), 123);
  EXPECT_EQ(socket_pid("askpass-+7.sock"), 7);
  EXPECT_EQ(socket_pid("askpass--7.sock"), -7);
  EXPECT_EQ(socket_pid("askpass-2147483648.sock"), std::nullopt);
  EXPECT_EQ(socket_pid("askpass-+.sock"), std::nullopt);
  EXPECT_EQ(socket_pid("askpass-+-1.sock"), std::nullopt);
  EXPECT_EQ(socket_pid("askpass- 1.sock"), std::nullopt);
  EXPECT_EQ(socket_pid("askpass-1.socket"), std::nullopt);
}

TEST(BrokerStart, FailuresLeaveTheBrokerOffAndKeepTheReason) {
  test::ScratchDir dir;
  Askpass never_started;
  EXPECT_EQ(never_started.no_socket_reason(), "Passwortvermittlung läuft nicht");

  // A configuration directory below a regular file.
  std::ofstream(dir / "file") << "x";
  Askpass below_file;
  const std::string not_a_folder = "Passwortvermittlung ohne Socket-Ordner: Ist kein Ordner (Code 20)";
  EXPECT_EQ(below_file.start(dir / "file" / "config"), not_a_folder);
  EXPECT_EQ(below_file.socket_path(), std::nullopt);
  EXPECT_EQ(below_file.no_socket_reason(), not_a_folder);
  // Registering still works; the launcher only does not ask for it.
  EXPECT_EQ(below_file.register_password("pw").size(), 32u);

  // A run folder that is a link somewhere else is not used.
  fs::create_directories(dir / "cfg");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "cfg" / "run");
  Askpass linked;
  EXPECT_EQ(linked.start(dir / "cfg"), not_a_folder);
  EXPECT_EQ(linked.socket_path(), std::nullopt);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // After a start that succeeds and a stop the broker is merely off.
  fs::remove(dir / "cfg" / "run");
  ASSERT_FALSE(linked.start(dir / "cfg"));
  linked.stop();
  EXPECT_EQ(linked.no_socket_reason(), "Passwortvermittlung läuft nicht");
}

// Configuration directories too deep for a socket in their folder "run":
// each takes a private folder of its own in the runtime folder, here a
// private folder of the scratch folder.
class BrokerInRuntimeFolder : public ::testing::Test {
 protected:
  BrokerInRuntimeFolder() {
    fs::create_directory(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
  }

  fs::path runtime() const { return dir_ / "rt"; }

  // A configuration directory below the scratch folder whose path is
  // `length` characters long.
  fs::path config_of_length(std::size_t length, char fill) const {
    const std::size_t name_length = length - dir_.path().native().size() - 1;
    return dir_ / std::string(name_length, fill);
  }

  static std::string socket_name() { return "askpass-" + std::to_string(::getpid()) + ".sock"; }

  test::ScratchDir dir_;
  test::ScopedEnv runtime_variable_{"XDG_RUNTIME_DIR", (dir_ / "rt").string()};
};

TEST_F(BrokerInRuntimeFolder, RunFolderWhileTheSocketPathFits) {
  // "{config}/run/askpass-{pid}.sock": 107 bytes fit a socket address, 108 do not.
  const std::size_t around = 5 + socket_name().size();
  const fs::path fits = config_of_length(107 - around, 'f');
  const fs::path too_long = config_of_length(108 - around, 't');
  Askpass at_limit;
  ASSERT_FALSE(at_limit.start(fits));
  EXPECT_EQ(at_limit.socket_path(), fits / "run" / socket_name());
  EXPECT_EQ(at_limit.socket_path()->native().size(), 107u);

  Askpass beyond;
  ASSERT_FALSE(beyond.start(too_long));
  EXPECT_EQ(beyond.socket_path()->parent_path().parent_path(), runtime());
  EXPECT_FALSE(fs::exists(too_long)) << "nothing is made in the configuration directory";
}

TEST_F(BrokerInRuntimeFolder, ALongConfigurationHasAPrivateFolderOfItsOwn) {
  const fs::path config = config_of_length(120, 'c');
  Askpass broker;
  ASSERT_FALSE(broker.start(config));
  const fs::path socket = *broker.socket_path();
  const fs::path folder = socket.parent_path();
  EXPECT_EQ(folder.parent_path(), runtime());
  const std::string folder_name = folder.filename();
  EXPECT_TRUE(folder_name.starts_with("tidewell-askpass-")) << folder_name;
  EXPECT_EQ(folder_name.size(), std::string("tidewell-askpass-").size() + 16) << folder_name;
  EXPECT_EQ(socket.filename(), socket_name());
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(socket), 0600u);
  const std::string token = broker.register_password("pw");
  EXPECT_EQ(test::ask_broker(socket, "GET " + token + "\n"), "OK pw\n");

  // The stop removes the socket; the next start takes the same folder and
  // clears the sockets of ended processes there, as in the run folder.
  broker.stop();
  EXPECT_FALSE(fs::exists(socket));
  const fs::path stale = folder / ("askpass-" + std::to_string(ended_pid()) + ".sock");
  std::ofstream(stale) << "x";
  ASSERT_FALSE(broker.start(config));
  EXPECT_EQ(broker.socket_path(), socket);
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(BrokerInRuntimeFolder, TwoLongConfigurationsSideBySide) {
  Askpass first;
  Askpass second;
  ASSERT_FALSE(first.start(config_of_length(120, 'a')));
  ASSERT_FALSE(second.start(config_of_length(120, 'b')));
  ASSERT_NE(first.socket_path(), second.socket_path());
  EXPECT_NE(first.socket_path()->parent_path(), second.socket_path()->parent_path());
  const std::string first_token = first.register_password("first");
  const std::string second_token = second.register_password("second");
  EXPECT_EQ(test::ask_broker(*first.socket_path(), "GET " + first_token + "\n"), "OK first\n");
  EXPECT_EQ(test::ask_broker(*second.socket_path(), "GET " + second_token + "\n"), "OK second\n");

  // Each stop takes only its own socket.
  const fs::path second_socket = *second.socket_path();
  first.stop();
  const std::string again = second.register_password("second");
  EXPECT_EQ(test::ask_broker(second_socket, "GET " + again + "\n"), "OK second\n");
}

} // namespace
} // namespace tdw::askpass
