// SSH for real: sshd on 127.0.0.1 with a temporary user, the launch script run
// by zsh through a custom terminal command, and the stored password handed to
// ssh by the broker through an askpass stand-in.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "launch/connect.h"
#include "launch/system_launcher.h"
#include "os/random_id.h"
#include "support/broker_client.h"
#include "support/launch_fakes.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace tdw::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

int run(const std::string& command) { return std::system(command.c_str()); }

Port free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts_connections(Port port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

class SshEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for sshd and a test user";
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen", "/usr/sbin/useradd"}) {
      if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " not installed";
    }
    if (run("command -v zsh >/dev/null") != 0) GTEST_SKIP() << "zsh not installed";

    user_ = "tdwe2e" + os::uuid_v4_hex().substr(0, 8);
    password_ = "pw " + os::uuid_v4_hex().substr(0, 12) + " ü'\"$";
    ASSERT_EQ(run("useradd -m -s /bin/sh " + user_), 0);
    user_created_ = true;
    {
      FILE* chpasswd = ::popen("chpasswd", "w");
      ASSERT_NE(chpasswd, nullptr);
      std::fprintf(chpasswd, "%s:%s\n", user_.c_str(), password_.c_str());
      ASSERT_EQ(::pclose(chpasswd), 0);
    }
    start_sshd();
  }

  void TearDown() override {
    if (sshd_ > 0) {
      ::kill(sshd_, SIGTERM);
      ::waitpid(sshd_, nullptr, 0);
    }
    if (user_created_) run("userdel -r " + user_ + " >/dev/null 2>&1");
  }

  void start_sshd() {
    fs::create_directories("/run/sshd"); // sshd's privilege separation folder
    ASSERT_EQ(run("ssh-keygen -q -t ed25519 -N '' -f " + (dir_ / "host_key").string()), 0);
    port_ = free_loopback_port();
    std::ofstream(dir_ / "sshd_config") << "Port " << port_ << "\n"
                                        << "ListenAddress 127.0.0.1\n"
                                        << "HostKey " << (dir_ / "host_key").string() << "\n"
                                        << "PidFile none\n"
                                        << "UsePAM no\n"
                                        << "PasswordAuthentication yes\n"
                                        << "KbdInteractiveAuthentication no\n"
                                        << "PubkeyAuthentication no\n"
                                        << "PermitRootLogin no\n"
                                        << "AllowUsers " << user_ << "\n"
                                        << "AuthorizedKeysFile none\n"
                                        << "PrintMotd no\n"
                                        << "LogLevel VERBOSE\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "sshd.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string config = (dir_ / "sshd_config").string();
    const char* argv[] = {"/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(), nullptr};
    int rc = posix_spawn(&sshd_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    for (int i = 0; i < 200 && !accepts_connections(port_); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(accepts_connections(port_)) << read_file(dir_ / "sshd.log");
  }

  test::ScratchDir dir_;
  std::string user_;
  std::string password_;
  bool user_created_ = false;
  pid_t sshd_ = -1;
  Port port_ = 0;
};

TEST_F(SshEndToEnd, StoredPasswordLogsInWithoutPrompt) {
  SystemLauncher launcher;
  test::FakeEngine engine;
  engine.real_launcher = &launcher;
  engine.cache = dir_ / "cache";
  engine.helper = TDW_ASKPASS_CLIENT;
  ASSERT_FALSE(engine.broker.start(dir_ / "config"));
  engine.credential = test::device_credential(user_, password_);

  Device device;
  device.key = "hs/1";
  device.name = "loopback";
  device.ipv4 = "127.0.0.1";
  device.meta.ssh_port = port_;
  engine.devices.push_back(device);

  const fs::path out = dir_ / "session.log";
  engine.settings_.terminal = TerminalApp::Custom;
  // The "terminal" runs the script with zsh, without a terminal and with
  // standard input from /dev/null: a password prompt could not be answered.
  engine.settings_.terminal_custom_command = "{ zsh {script}; echo \"exit=$?\"; } >" + out.string() + " 2>&1";
  engine.settings_.ssh_extra_args = "-F /dev/null -o UserKnownHostsFile=" + (dir_ / "known_hosts").string() +
                                    " -o GlobalKnownHostsFile=/dev/null -o PreferredAuthentications=password"
                                    " -o NumberOfPasswordPrompts=1 -o LogLevel=VERBOSE";
  const fs::path token_log = dir_ / "token";
  ::setenv("TDW_E2E_TOKEN_LOG", token_log.c_str(), 1);

  ConnectOutcome outcome = connect(engine, "hs/1", ConnectKind::Ssh, std::nullopt, false);
  EXPECT_EQ(std::get<outcome::Launched>(outcome).description, "SSH zu loopback in Terminal geöffnet");

  std::string log;
  for (int i = 0; i < 300 && (log = read_file(out)).find("exit=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(log.find("Authenticated to 127.0.0.1 ([127.0.0.1]:" + std::to_string(port_) + ") using \"password\"."),
            std::string::npos)
      << log << "\n--- sshd ---\n" << read_file(dir_ / "sshd.log");
  EXPECT_NE(log.find("exit=0"), std::string::npos) << log;

  // The script removed itself, and the token it carried is spent.
  EXPECT_TRUE(fs::is_empty(dir_ / "cache" / "launch"));
  const std::string token = read_file(token_log);
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(test::ask_broker(*engine.broker.socket_path(), "GET " + token + "\n"), "ERR\n");
  EXPECT_EQ(engine.broker.pending_for_test(), 0u);
}

} // namespace
} // namespace tdw::launch
