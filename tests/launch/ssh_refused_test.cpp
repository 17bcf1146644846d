// ssh to a loopback port that refuses, for real: the launch script runs under
// a pseudo-terminal, as in a terminal window, and keeps ssh's message on the
// screen until a key is pressed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "launch/connect.h"
#include "launch/system_launcher.h"
#include "os/unique_fd.h"
#include "support/launch_fakes.h"
#include "support/scratch_dir.h"

namespace tdw::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The file's content once `text` shows up in it (30 seconds at most).
std::string content_with(const fs::path& path, std::string_view text) {
  std::string content;
  for (int i = 0; i < 300; ++i) {
    std::stringstream file;
    file << std::ifstream(path).rdbuf();
    content = file.str();
    if (content.find(text) != std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  return content;
}

// A socket bound to a loopback port of the kernel's choice that does not
// listen: connections to the port are refused, and no other program takes
// the port while the socket is held.
os::UniqueFd bound_loopback_socket(Port& port) {
  os::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return {};
  }
  port = ntohs(address.sin_port);
  return fd;
}

TEST(SshRefused, MessageStaysUntilAKeyIsPressed) {
  for (const char* program : {"zsh", "script", "ssh"}) {
    if (std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) != 0) {
      GTEST_SKIP() << program << " not installed";
    }
  }
  Port port = 0;
  const os::UniqueFd refusing = bound_loopback_socket(port);
  ASSERT_GE(refusing.get(), 0);

  test::ScratchDir dir;
  const fs::path keys = dir / "keys";
  const fs::path out = dir / "screen";
  ASSERT_EQ(::mkfifo(keys.c_str(), 0600), 0);
  // Held open for reading and writing, the pipe neither blocks the terminal's
  // start nor reaches its end before the key is written.
  os::UniqueFd keyboard(::open(keys.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(keyboard.get(), 0);

  SystemLauncher launcher;
  test::FakeEngine engine;
  engine.real_launcher = &launcher;
  engine.cache = dir / "cache";
  Device device;
  device.key = "hs/1";
  device.name = "refusing";
  device.ipv4 = "127.0.0.1";
  device.meta.ssh_port = port;
  engine.devices.push_back(device);
  engine.settings_.ssh_extra_args = "-F /dev/null";
  // The "terminal": script(1) runs the launch script on a pseudo-terminal
  // whose keyboard is the pipe and whose screen is a file.
  engine.settings_.terminal = TerminalApp::Custom;
  engine.settings_.terminal_custom_command = "{ script -qec {script} /dev/null; echo \"exit=$?\"; } <" +
                                             keys.string() + " >" + out.string() + " 2>&1";

  ConnectOutcome outcome = connect(engine, "hs/1", ConnectKind::Ssh, std::nullopt, false);
  EXPECT_EQ(std::get<outcome::Launched>(outcome).description, "SSH zu refusing in Terminal geöffnet");

  std::string screen = content_with(out, "Taste drücken zum Schließen …");
  EXPECT_NE(screen.find("port " + std::to_string(port) + ": Connection refused"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ssh wurde mit Status 255 beendet."), std::string::npos) << screen;
  ASSERT_NE(screen.find("Taste drücken zum Schließen …"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("exit="), std::string::npos) << screen;

  ASSERT_EQ(::write(keyboard.get(), "x", 1), 1);
  screen = content_with(out, "exit=");
  EXPECT_NE(screen.find("exit=255"), std::string::npos) << screen;
}

} // namespace
} // namespace tdw::launch
