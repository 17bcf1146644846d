// A stored SSH password logs in for real, the way the application does it:
// the core created with the helper the application finds beside its built
// program, the password in gnome-keyring, a device from the local client,
// the model's connect, the launch script run by zsh without a terminal (so
// no prompt could be answered), ssh running the built `tdw` as its askpass
// helper, and sshd on 127.0.0.1 that only takes the password; also with a
// configuration folder too deep for the broker's socket in it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "model/app_model.h"
#include "model/helper_path.h"
#include "support/file_text.h"
#include "support/model_fixture.h"
#include "support/scratch_dir.h"
#include "support/sshd_server.h"
#include "tidewell/core.h"
#include "support/build_paths.h"

namespace tdw::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A local `tailscale` client that knows one online peer: this machine's
// loopback address, under the name "loopback".
fs::path writeLocalClient(const fs::path& dir) {
  std::ofstream(dir / "status.json") << R"({
  "Version": "1.76.6", "BackendState": "Running",
  "Self": {"ID": "1", "HostName": "here", "DNSName": "here.tail.test.", "OS": "linux",
           "TailscaleIPs": ["100.64.0.1"], "Online": true},
  "Peer": {"nodekey:01": {"ID": "2", "HostName": "loopback", "DNSName": "loopback.tail.test.",
                          "OS": "linux", "TailscaleIPs": ["127.0.0.1"], "Online": true}}
})";
  std::ofstream(dir / "prefs.json") << R"({"ControlURL": "https://controlplane.tailscale.com"})";
  const fs::path client = dir / "tailscale";
  std::ofstream(client) << "#!/bin/sh\nhere=$(dirname \"$0\")\ncase \"$1\" in\n"
                           "status) cat \"$here/status.json\" ;;\n"
                           "debug) cat \"$here/prefs.json\" ;;\n"
                           "version) echo 1.76.6 ;;\n"
                           "esac\n";
  fs::permissions(client, fs::perms::owner_all);
  return client;
}

// The configuration folder's name below the scratch folder: a short one, whose
// broker socket lies in its folder "run", and one that makes a path of 120
// characters, too long for a socket there, whose broker takes a folder of its
// own in the runtime folder of the test program.
struct ConfigFolder {
  const char* label;
  std::size_t path_length; // 0: the folder "config"

  fs::path in(const fs::path& scratch) const {
    if (path_length == 0) return scratch / "config";
    return scratch / std::string(path_length - scratch.native().size() - 1, 'c');
  }
};

class SshPasswordLogin : public ::testing::TestWithParam<ConfigFolder> {
 protected:
  void SetUp() override {
    if (auto missing = test::SshdServer::missing_requirement(); !missing.empty()) GTEST_SKIP() << missing;
    if (std::system("command -v zsh >/dev/null") != 0) GTEST_SKIP() << "zsh not installed";
    qunsetenv("TDW_DEMO");
    // The remote side proves the login by naming its user.
    sshd_.emplace(dir_.path(), "ForceCommand echo remote-session-of-$(id -un)\n");
    ASSERT_TRUE(sshd_->ok()) << sshd_->reason();
  }

  void refreshAndWait(AppModel& model) {
    bool done = false;
    model.refresh(false, [&done] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000));
    ASSERT_FALSE(model.lastError()) << *model.lastError();
  }

  test::ScratchDir dir_;
  std::optional<test::SshdServer> sshd_;
};

TEST_P(SshPasswordLogin, StoredPasswordLogsInThroughTheBuiltHelper) {
  // The build puts the helper where the application looks for it.
  const auto helper = helperBeside(tdw::test::app_program());
  ASSERT_TRUE(helper);
  EXPECT_TRUE(fs::equivalent(*helper, tdw::test::helper_program()));

  const fs::path config = GetParam().in(dir_.path());
  auto core = bn::Core::create(config.string(), (dir_ / "cache").string(), helper);
  bn::Settings settings = core->settings();
  settings.tailscale_path = writeLocalClient(dir_.path()).string();
  // The "terminal" runs the script with zsh, with no terminal and standard
  // input from /dev/null: a password prompt could not be answered.
  const fs::path session = dir_ / "session.log";
  settings.terminal = bn::TerminalApp::Custom;
  settings.terminal_custom_command = "{ zsh {script}; echo \"exit=$?\"; } </dev/null >" + session.string() + " 2>&1";
  settings.ssh_extra_args = "-F /dev/null -o UserKnownHostsFile=" + (dir_ / "known_hosts").string() +
                            " -o GlobalKnownHostsFile=/dev/null -o NumberOfPasswordPrompts=1 -o LogLevel=VERBOSE";
  core->save_settings(settings);

  auto model = AppModel::create(AppModel::Parts{std::move(core), std::nullopt, nullptr, nullptr});
  testing::holdToasts(*model);
  refreshAndWait(*model);
  ASSERT_TRUE(model->snapshot());
  std::string key;
  for (const auto& device : model->snapshot()->devices) {
    if (device.name == "loopback") key = device.key;
  }
  ASSERT_FALSE(key.empty());
  bn::DeviceMeta meta = model->core()->device_meta(key);
  meta.ssh_port = sshd_->port();
  model->core()->save_device_meta(key, meta);
  model->core()->set_credential(bn::scope::Device{key}, bn::ConnectKind::Ssh,
                                bn::Credential{sshd_->user(), sshd_->password()});
  refreshAndWait(*model);

  const bn::Device* device = model->device(key);
  ASSERT_NE(device, nullptr);
  model->connect(*device, bn::ConnectKind::Ssh);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->toast().has_value(); }, 30000));
  EXPECT_EQ(model->toast()->message, "SSH zu loopback in Terminal geöffnet");
  EXPECT_FALSE(model->toast()->is_error);

  std::string log;
  for (int i = 0; i < 300 && (log = test::file_text(session)).find("exit=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  const std::string port = std::to_string(sshd_->port());
  EXPECT_NE(log.find("Authenticated to 127.0.0.1 ([127.0.0.1]:" + port + ") using \"password\"."), std::string::npos)
      << log << "\n--- sshd ---\n" << sshd_->log();
  EXPECT_NE(log.find("remote-session-of-" + sshd_->user()), std::string::npos) << log;
  EXPECT_NE(log.find("exit=0"), std::string::npos) << log;
  // The helper had nothing to complain about, and the script removed itself.
  EXPECT_EQ(log.find("tdw:"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(dir_ / "cache" / "launch"));
  // The broker's socket lay in the configuration folder only where it fits.
  EXPECT_EQ(fs::exists(config / "run"), GetParam().path_length == 0);
}

INSTANTIATE_TEST_SUITE_P(ConfigFolders, SshPasswordLogin,
                         ::testing::Values(ConfigFolder{"Short", 0}, ConfigFolder{"PathOf120Characters", 120}),
                         [](const ::testing::TestParamInfo<ConfigFolder>& folder) { return folder.param.label; });

} // namespace
} // namespace tdw::app
