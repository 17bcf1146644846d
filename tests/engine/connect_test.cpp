#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "error.h"
#include "runtime.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "support/ssh_agent.h"

namespace tdw {
namespace {

using test::EngineHarness;

// A Unix socket at `path` that listens without ever answering (a hung
// agent), or, closed at once, leaves its file behind with no one listening
// (the socket of an agent that has ended).
class SocketFile {
 public:
  // The descriptor is opened in the initializer list, so bind and listen below act on it. Binding
  // creates the socket file on disk, and closing does not remove it, so the non-listening case
  // leaves a file that refuses connections. The listening case never calls accept: a connection is
  // queued in the backlog of 4 but never gets an answer.
  SocketFile(const std::filesystem::path& path, bool listening) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most sizeof sun_path - 1 bytes into the zeroed address always leaves a
    // terminating zero; a longer path is cut short without any error.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (listening) {
      EXPECT_EQ(::listen(fd_, 4), 0);
    } else {
      ::close(fd_);
      // -1 marks the descriptor as already closed, so the destructor skips it.
      fd_ = -1;
    }
  }
  ~SocketFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copies are deleted because two objects would close the same descriptor.
  SocketFile(const SocketFile&) = delete;
  SocketFile& operator=(const SocketFile&) = delete;

 private:
  int fd_;
};

struct ConnectFixture : ::testing::Test {
  ConnectFixture() {
    Device d;
    d.key = "srv/5";
    d.server_id = "srv";
    d.name = "box";
    d.ipv4 = "100.64.0.5";
    d.tags = {"tag:vnc"};
    Snapshot s;
    s.devices = {d};
    // Members are built before the constructor body runs, so h already exists here; storing the
    // snapshot directly lets each test connect without any server or refresh.
    h.inner().snapshot.store(s);
  }
  EngineHarness h{false};
};

TEST_F(ConnectFixture, OpensThroughTheLauncherWithTheEnginesCredential) {
  // A web connect opens an http URL on the device's IPv4 address through the launcher and counts
  // as one start.
  const ConnectOutcome web = test::run_sync(h.core->connect("srv/5", ConnectKind::Web, std::nullopt));
  EXPECT_EQ(std::get<outcome::Launched>(web).description, "http://100.64.0.5 geöffnet");
  ASSERT_EQ(h.launcher->started.size(), 1u);

  // The credential is set for tag:vnc, the device's only tag, so VNC resolution finds it there;
  // the outcome is the built-in viewer on port 5900 rather than another launcher start.
  h.core->set_credential(scope::Tag{"srv", "tag:vnc"}, ConnectKind::Vnc, Credential{"viewer", "geheim"});
  const ConnectOutcome vnc = test::run_sync(h.core->connect("srv/5", ConnectKind::Vnc, std::nullopt));
  const auto& builtin = std::get<outcome::BuiltinVnc>(vnc);
  EXPECT_EQ(builtin.host, "100.64.0.5");
  EXPECT_EQ(builtin.port, 5900);
  EXPECT_EQ(builtin.username, "viewer");
  EXPECT_EQ(builtin.password, "geheim");
}

TEST_F(ConnectFixture, AnOpenerThatFailsAfterItsStartReachesTheWatch) {
  // Nothing watched: the watch ends at once.
  EXPECT_NO_THROW(test::run_sync(h.core->watch_launches()));

  // connect already reports Launched once the opener has started; the launcher keeps a callback in
  // late_ends for reporting how it ends.
  const ConnectOutcome rdp = test::run_sync(h.core->connect("srv/5", ConnectKind::Rdp, std::nullopt));
  EXPECT_EQ(std::get<outcome::Launched>(rdp).description, "Remotedesktop zu box geöffnet");
  ASSERT_EQ(h.launcher->late_ends.size(), 1u);
  // The watch is spawned before the late end is reported so that it is already waiting when the
  // failure arrives.
  auto watching = boost::asio::co_spawn(rt(), h.core->watch_launches(), boost::asio::use_future);

  // xdg-open gives up late.
  h.launcher->late_ends.front()(launch::StartResult::exited(3));
  // The 30 second limit keeps the test from hanging if the late failure never reaches the watch.
  ASSERT_EQ(watching.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  try {
    watching.get();
    ADD_FAILURE() << "the late failure was not reported";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Keine App für rdp:// installiert");
  }

  h.launcher->late_ends.clear(); // the opener has ended
  // With no late end pending any more, a new watch has nothing to wait for and ends at once, as at
  // the start.
  EXPECT_NO_THROW(test::run_sync(h.core->watch_launches()));
}

TEST_F(ConnectFixture, UnknownDeviceAndSshCommand) {
  try {
    // The unknown key makes connect throw the not-found error before anything is launched.
    test::run_sync(h.core->connect("srv/9", ConnectKind::Ssh, std::nullopt));
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Nicht gefunden: Gerät srv/9");
  }
  EXPECT_THROW(test::run_sync(h.core->copy_ssh_key("srv/9")), CoreError);
  DeviceMeta meta;
  meta.ssh_user = "pi";
  meta.ssh_port = 2200;
  h.core->save_device_meta("srv/5", meta);
  // The metadata's port 2200 and user pi become the -p option and the user@address form, with new
  // host keys accepted.
  EXPECT_EQ(h.core->ssh_command("srv/5"), "ssh -p 2200 -o StrictHostKeyChecking=accept-new pi@100.64.0.5");
}

// ssh-copy-id installs the keys the agent lists before those in ~/.ssh, so a
// key held only by the agent is enough. Without an agent that lists one and
// without a public key in ~/.ssh, nothing starts.
TEST_F(ConnectFixture, CopyingTheKeyTakesAKeyHeldOnlyByTheAgent) {
  const std::string no_key =
      "Kein öffentlicher SSH-Schlüssel in ~/.ssh gefunden – zuerst mit ssh-keygen einen erzeugen.";
  test::ScratchDir scratch;
  std::filesystem::create_directories(scratch / "home" / ".ssh");
  test::ScopedEnv home("HOME", (scratch / "home").string());
  // The agent runs inside the scratch directory and holds no key until add_key; an empty problem()
  // means it started.
  test::SshAgent agent(scratch.path());
  ASSERT_EQ(agent.problem(), "");
  const SocketFile ended(scratch / "ended.sock", false);
  const SocketFile hung(scratch / "hung.sock", true);

  struct AgentCase {
    const char* what;
    std::optional<std::string> socket;
  };
  // In every case ~/.ssh under the scratch HOME is empty, so each agent state must end in the same
  // message. The hung socket only passes if asking the agent does not wait forever.
  const AgentCase cases[] = {
      {"no agent", std::nullopt},
      {"empty variable", ""},
      {"no such socket", (scratch / "missing.sock").string()},
      {"agent has ended", (scratch / "ended.sock").string()},
      {"agent never answers", (scratch / "hung.sock").string()},
      {"agent without keys", agent.socket().string()},
  };
  for (const AgentCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedEnv socket("SSH_AUTH_SOCK", c.socket);
    EXPECT_EQ(test::error_text([&] { test::run_sync(h.core->copy_ssh_key("srv/5")); }), no_key);
  }
  // None of the six cases started a program.
  EXPECT_TRUE(h.launcher->started.empty());

  // Once the agent lists a key, that key alone is enough: the copy opens a terminal, which is the
  // launcher's only start.
  ASSERT_EQ(agent.add_key(), "");
  test::ScopedEnv socket("SSH_AUTH_SOCK", agent.socket().string());
  const ConnectOutcome copied = test::run_sync(h.core->copy_ssh_key("srv/5"));
  EXPECT_EQ(std::get<outcome::Launched>(copied).description, "SSH zu box in Terminal geöffnet");
  ASSERT_EQ(h.launcher->started.size(), 1u);
}

} // namespace
} // namespace tdw
