// The global hot key on a private Xvfb (see tests.cmake): the default preset
// is grabbed and its key press reaches the action; a combination that
// another X client holds is refused, and the general settings pane says so
// under the picker until a later choice registers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <string>
#include <vector>

#include "desktop/hot_key_manager.h"
#include "model/user_defaults.h"
#include "settings/general_settings.h"
#include "support/model_fixture.h"
#include "support/build_paths.h"

namespace tdw::app::testing {
namespace {

constexpr int kWaitMs = 15000;

// Starts a program with its standard output on a pipe. posix_spawn rather
// than fork: ThreadSanitizer builds must not fork a process with threads.
pid_t spawn(const std::vector<std::string>& argv, int* out_fd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  *out_fd = fds[0];
  return pid;
}

// Another program that took the key first: holds the grab until destroyed.
class GrabHolder {
 public:
  GrabHolder(const char* modifiers, const char* key) {
    pid_ = spawn({tdw::test::x_grab_key(), modifiers, key}, &out_);
    if (pid_ < 0) return;
    // It prints "grabbed" once the X server has granted the grab.
    std::string seen;
    pollfd p{out_, POLLIN, 0};
    char buffer[64];
    while (seen.find("grabbed") == std::string::npos && ::poll(&p, 1, kWaitMs) > 0) {
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    granted_ = seen.find("grabbed") != std::string::npos;
  }
  ~GrabHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  bool granted() const { return granted_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool granted_ = false;
};

// Sends a key combination through the X server, as a keyboard would.
bool pressKeys(const char* keys) {
  int out = -1;
  const pid_t pid = spawn({"xdotool", "key", keys}, &out);
  if (pid < 0) return false;
  int status = 0;
  const bool ended = ::waitpid(pid, &status, 0) == pid;
  ::close(out);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class HotKeyOnX11 : public ModelTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    QSettings().remove(QLatin1String(defaults::kHotkey));
  }
  void TearDown() override {
    HotKeyManager::shared().apply(HotKeyPreset::Off);
    HotKeyManager::shared().onTrigger = nullptr;
    QSettings().remove(QLatin1String(defaults::kHotkey));
  }
  static void choose(QComboBox& picker, HotKeyPreset preset) {
    const int index = static_cast<int>(preset);
    picker.setCurrentIndex(index);
    emit picker.activated(index);
  }
};

TEST_F(HotKeyOnX11, TheDefaultCtrlAltSpaceIsGrabbedAndItsPressRunsTheAction) {
  int presses = 0;
  HotKeyManager::shared().onTrigger = [&] { ++presses; };
  HotKeyManager::shared().apply(storedHotKeyPreset());
  ASSERT_TRUE(HotKeyManager::shared().isActive());
  EXPECT_FALSE(HotKeyManager::shared().isTaken());

  ASSERT_TRUE(pressKeys("ctrl+alt+space"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, kWaitMs));
}

TEST_F(HotKeyOnX11, AKeyHeldByAnotherProgramIsShownUnderThePickerUntilAChoiceRegisters) {
  GrabHolder other("ctrl-alt", "space");
  ASSERT_TRUE(other.granted());
  HotKeyManager::shared().apply(storedHotKeyPreset());
  EXPECT_FALSE(HotKeyManager::shared().isActive());
  EXPECT_TRUE(HotKeyManager::shared().isTaken());

  // The pane opened after the refusal at start-up shows it.
  GeneralSettings pane(model());
  pane.show();
  auto* picker = pane.findChild<QComboBox*>(QStringLiteral("hotkey"));
  auto* taken = pane.findChild<QLabel*>(QStringLiteral("hotkeyTaken"));
  ASSERT_TRUE(picker && taken);
  EXPECT_EQ(picker->currentText(), QStringLiteral("Strg+Alt+Leertaste")) << "the picker keeps the choice";
  EXPECT_TRUE(taken->isVisible());
  EXPECT_EQ(taken->text(), QStringLiteral("Dieses Tastenkürzel ist schon belegt – bitte ein anderes wählen."));
  EXPECT_EQ(taken->textFormat(), Qt::PlainText);

  const struct {
    HotKeyPreset preset;
    bool shown;
  } steps[] = {
      {HotKeyPreset::ControlOptionC, false},
      {HotKeyPreset::ControlOptionSpace, true},
      {HotKeyPreset::Off, false},
      {HotKeyPreset::ControlOptionSpace, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(rawValue(step.preset));
    choose(*picker, step.preset);
    EXPECT_EQ(taken->isVisible(), step.shown);
    EXPECT_EQ(HotKeyManager::shared().isActive(), step.preset == HotKeyPreset::ControlOptionC);
  }
}

} // namespace
} // namespace tdw::app::testing
