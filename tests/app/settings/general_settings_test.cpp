// The general pane over a fake core: the settings save rule through the
// default action picker and the refresh interval stepper, start at login
// (the autostart entry in the test's own XDG_CONFIG_HOME, read back by gio),
// the taskbar and notification switches, the hot key choice, preferences
// that cannot be stored and the installation text.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>
#include <string>

#include "desktop/hot_key_manager.h"
#include "desktop/taskbar_policy.h"
#include "model/user_defaults.h"
#include "settings/autostart.h"
#include "settings/general_settings.h"
#include "settings/interval_stepper.h"
#include "support/file_size_limit.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// A model over a fake core (or without a core), made fresh for each case of a table.
struct Rig {
  // With a core, the fake's ownership moves into the model while core keeps a raw pointer that
  // stays valid as long as model lives. Without a core, the model gets an error text instead and
  // core stays nullptr, so a case must check rig.core before it reads the log or calls saves().
  explicit Rig(bool with_core = true) {
    if (with_core) {
      auto fake = std::make_unique<FakeCore>();
      core = fake.get();
      model = AppModel::create(AppModel::Parts{std::move(fake), std::nullopt, nullptr, notifier});
    } else {
      model = AppModel::create(AppModel::Parts{nullptr, std::string("kaputt"), nullptr, notifier});
    }
    pane = std::make_unique<GeneralSettings>(*model);
  }
  // The pane was built on a reference to *model, so the pane is destroyed first and the model
  // second. drainEvents then runs whatever the two left queued, before the next case builds a
  // fresh rig.
  ~Rig() {
    pane.reset();
    model.reset();
    drainEvents();
  }
  template <class T>
  T* find(const char* name) const {
    return pane->findChild<T*>(QLatin1String(name));
  }
  // Counts the save_settings entries in the fake's call log. It dereferences core, so it works
  // only on a rig made with a core.
  int saves() const {
    return static_cast<int>(std::count(core->log.begin(), core->log.end(), "save_settings"));
  }

  // Shared, so the test can still read the notifier's counters, such as authorization_requests,
  // while the model uses the notifier.
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  FakeCore* core = nullptr;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<GeneralSettings> pane;
};

// setCurrentIndex alone does not emit QComboBox::activated, because Qt sends that signal only for
// a user choice. Emitting it by hand makes the pane react as if the entry had been picked with the
// mouse.
void choose(QComboBox& picker, int index) {
  picker.setCurrentIndex(index);
  emit picker.activated(index);
}

// Every case starts from the stored action at index 0. Choosing 1 saves once, and the core, the
// model and the picker all show 1. Choosing 2 against a failing save still tries once, but
// everything stays at 0 and the core's text appears as an error toast. Choosing 3 with no core
// saves nothing, shows no toast and puts the picker back to 0. Choosing 0 again stores nothing.
TEST(GeneralSettings, DefaultActionFollowsTheSaveRule) {
  const struct {
    const char* name;
    bool with_core;
    bool failing;
    int chosen; // index: 0 SSH … 4 SFTP (stored: SSH)
    int saves;
    int shown;
    const char* toast; // none: nullptr
  } cases[] = {
      {"the stored action again", true, false, 0, 0, 0, nullptr},
      {"another action", true, false, 1, 1, 1, nullptr},
      {"a failing save", true, true, 2, 1, 0, "Konfiguration nicht schreibbar"},
      {"no core", false, false, 3, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.with_core);
    // Registering the error under the call's name makes the fake fail that call.
    if (c.failing)
      rig.core->failures.emplace("save_settings",
                                 bn::CoreError(bn::ErrorKind::Config, "Konfiguration nicht schreibbar"));
    QComboBox* picker = rig.find<QComboBox>("defaultAction");
    // Every case, with or without a core, starts on the first entry.
    ASSERT_EQ(picker->currentIndex(), 0);
    choose(*picker, c.chosen);
    // The call log and the core's own settings exist only with a fake core. The picker and model
    // checks below run in every case.
    if (rig.core) {
      EXPECT_EQ(rig.saves(), c.saves);
      EXPECT_EQ(static_cast<int>(rig.core->settings_value.default_action), c.shown);
    }
    // After a failure, or without a core, the picker must not keep the rejected choice.
    EXPECT_EQ(picker->currentIndex(), c.shown);
    EXPECT_EQ(static_cast<int>(rig.model->settings().default_action), c.shown);
    if (c.toast) {
      ASSERT_TRUE(rig.model->toast());
      EXPECT_EQ(rig.model->toast()->message, c.toast);
      EXPECT_TRUE(rig.model->toast()->is_error);
    } else {
      EXPECT_FALSE(rig.model->toast());
    }
  }
}

// As the cases show, the stepper moves in steps of 5 within 5 to 120. A stored 10 gives 5 and 15.
// At 5 only plus works, and at 120 only minus. A stored 3 is shown unchanged, minus is off, and
// plus gives 8, not 10. A stored 500 has plus off, and minus clamps it to 120 rather than 495.
TEST(GeneralSettings, IntervalStepperShowsTheStoredValueAndStepsWithinTheRange) {
  const struct {
    std::uint32_t stored;
    const char* label;
    bool minus_enabled;
    bool plus_enabled;
    std::uint32_t after_minus;
    std::uint32_t after_plus;
  } cases[] = {
      {10, "Aktualisieren alle 10 s", true, true, 5, 15},
      {5, "Aktualisieren alle 5 s", false, true, 5, 10},
      {120, "Aktualisieren alle 120 s", true, false, 115, 120},
      // Outside the range: shown as stored, stepped into the range.
      {3, "Aktualisieren alle 3 s", false, true, 3, 8},
      {500, "Aktualisieren alle 500 s", true, false, 120, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // A fresh fake per case, so the interval stored here is what the pane reads when it is built.
    auto fake = std::make_unique<FakeCore>();
    fake->settings_value.refresh_interval_secs = c.stored;
    FakeCore* core = fake.get();
    auto model = AppModel::create(AppModel::Parts{std::move(fake), std::nullopt, nullptr, nullptr});
    {
      // The inner scope destroys the pane before model.reset(), because the pane holds a reference
      // to the model.
      GeneralSettings pane(*model);
      auto* stepper = pane.findChild<IntervalStepper*>(QStringLiteral("refreshInterval"));
      EXPECT_EQ(stepper->findChild<QLabel*>()->text(), QString::fromUtf8(c.label));
      EXPECT_EQ(stepper->minusButton()->isEnabled(), c.minus_enabled);
      EXPECT_EQ(stepper->plusButton()->isEnabled(), c.plus_enabled);
      // Showing the pane stores nothing.
      EXPECT_EQ(std::count(core->log.begin(), core->log.end(), "save_settings"), 0);
      if (c.minus_enabled) {
        stepper->minusButton()->click();
        EXPECT_EQ(model->settings().refresh_interval_secs, c.after_minus);
        EXPECT_EQ(core->settings_value.refresh_interval_secs, c.after_minus);
        EXPECT_EQ(stepper->value(), c.after_minus);
      }
      // Putting the stored value back makes the plus check start from c.stored, not from
      // after_minus.
      bn::Settings reset = model->settings();
      reset.refresh_interval_secs = c.stored;
      model->setSettings(reset);
      if (c.plus_enabled) {
        stepper->plusButton()->click();
        EXPECT_EQ(model->settings().refresh_interval_secs, c.after_plus);
        EXPECT_EQ(stepper->value(), c.after_plus);
      }
    }
    model.reset();
  }
}

// Without a core a step is dropped: the shown value and the model's interval stay as they were,
// and, unlike a failing save, no toast appears.
TEST(GeneralSettings, IntervalWithoutCoreStaysAndSaysNothing) {
  Rig rig(false);
  auto* stepper = rig.find<IntervalStepper>("refreshInterval");
  const std::uint32_t before = rig.model->settings().refresh_interval_secs;
  stepper->plusButton()->click();
  EXPECT_EQ(stepper->value(), before);
  EXPECT_EQ(rig.model->settings().refresh_interval_secs, before);
  EXPECT_FALSE(rig.model->toast());
}

// A file that cannot be opened reads as an empty string, so a missing entry compares as empty.
QString readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The entry must lie under the test's config location and must not exist yet, so the first click
// is the one that creates it.
TEST(GeneralSettings, StartAtLoginWritesAndRemovesTheAutostartEntry) {
  const QString entry = autostart::entryPath();
  ASSERT_TRUE(entry.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
  ASSERT_TRUE(entry.endsWith(QStringLiteral("/autostart/app.tidewell.Tidewell.desktop")));
  ASSERT_FALSE(QFileInfo::exists(entry));

  Rig rig;
  QCheckBox* toggle = rig.find<QCheckBox>("launchAtLogin");
  EXPECT_FALSE(toggle->isChecked());
  toggle->click();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(autostart::isEnabled());
  // The file holds exactly the text that entryText builds for the running test binary.
  EXPECT_EQ(readFile(entry), autostart::entryText(QCoreApplication::applicationFilePath()));
  EXPECT_FALSE(rig.model->toast());

  // A new pane starts from the entry on disk.
  GeneralSettings again(*rig.model);
  EXPECT_TRUE(again.findChild<QCheckBox*>(QStringLiteral("launchAtLogin"))->isChecked());

  // Unchecking through the first pane deletes the file, and isEnabled agrees.
  toggle->click();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(QFileInfo::exists(entry));
  EXPECT_FALSE(autostart::isEnabled());
}

// Two failures in turn: first a plain file where the autostart folder belongs, then a folder where
// the entry file belongs. In both, the checkbox falls back to unchecked, which is the real state,
// and an error toast names the reason.
TEST(GeneralSettings, StartAtLoginFailureShowsTheReasonAndTheRealState) {
  // The autostart folder cannot be made: a file lies where it belongs.
  const QString folder = QFileInfo(autostart::entryPath()).absolutePath();
  // Clearing the folder and making its parent lets the empty file created next take the folder's
  // place.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
  {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  Rig rig;
  QCheckBox* toggle = rig.find<QCheckBox>("launchAtLogin");
  toggle->click();
  EXPECT_FALSE(toggle->isChecked());
  ASSERT_TRUE(rig.model->toast());
  EXPECT_TRUE(rig.model->toast()->is_error);
  EXPECT_EQ(rig.model->toast()->message, "Autostart: Ist kein Ordner");
  // The blocker goes, so the second case can create the folder itself.
  ASSERT_TRUE(QFile::remove(folder));

  // The entry cannot be written: a folder lies where it belongs.
  ASSERT_TRUE(QDir().mkpath(autostart::entryPath()));
  // The folder can now be made, but the entry path is a directory, so the write fails at the last
  // step.
  toggle->click();
  EXPECT_FALSE(toggle->isChecked());
  ASSERT_TRUE(rig.model->toast());
  EXPECT_EQ(rig.model->toast()->message, "Autostart: Ist ein Ordner");
  // The entry path is itself a directory and does not match QDir::Files. Any file listed here,
  // hidden ones included, would be a temporary file left by the failed write.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no temporary file is left";
  ASSERT_TRUE(QDir(folder).removeRecursively());
}

// The cases trace the Desktop Entry rules for Exec. A path with no reserved characters stays bare,
// and a percent sign is doubled even then. A space, double quote, dollar, backtick or backslash
// makes the path quoted. Inside the quotes, the double quote, dollar, backtick and backslash each
// get a backslash. Because Exec is itself a string value, every backslash is then doubled again,
// so the quote in a"b ends up after two backslashes and a lone backslash becomes four. Apostrophes
// and parentheses need no escape inside the quotes.
TEST(GeneralSettings, AutostartExecIsQuotedByTheDesktopEntryRules) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/usr/bin/tidewell", "/usr/bin/tidewell"},
      {"/opt/My Apps/tidewell", R"x("/opt/My Apps/tidewell")x"},
      {"/opt/50%/tidewell", "/opt/50%%/tidewell"},
      {"/opt/a\"b/$x`y", R"x("/opt/a\\"b/\\$x\\`y")x"},
      {"/opt/back\\slash", R"x("/opt/back\\\\slash")x"},
      {"/opt/it's (new)", R"x("/opt/it's (new)")x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(autostart::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec)) << c.program;
  }
}

// gio reads the entry as a session starter does and runs the program it
// names. A suite of its own: it skips without gio.
TEST(GeneralSettingsAutostartByGio, EntryStartsTheProgramAtAnAwkwardPath) {
  // gio launch runs the entry the way a session starter would, and without gio there is nothing to
  // run it with.
  if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) GTEST_SKIP() << "gio is missing";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Spaces, a dollar, double quotes, an apostrophe, a backslash and parentheses in one directory
  // name exercise every quoting rule at once.
  const QString dir = folder.filePath(QStringLiteral("my $apps \"new\" it's \\ (x)"));
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString program = dir + QStringLiteral("/tidewell");
  const QString marker = folder.filePath(QStringLiteral("started"));
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes $0, the path it was started under, into the marker. The marker therefore
    // shows exactly the path gio produced after undoing the quoting.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$0\" > '%1'\n").arg(marker).toUtf8());
    // Owner execute permission is needed for gio to run the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QString entry = folder.filePath(QStringLiteral("entry.desktop"));
  {
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(autostart::entryText(program).toUtf8());
  }
  QProcess gio;
  gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), entry});
  ASSERT_TRUE(gio.waitForFinished());
  EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
  // gio may return before the program has run, so the marker is polled for up to 10 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(marker).isEmpty(); }, 10000));
  EXPECT_EQ(readFile(marker), program);
}

// A stored value that names no preset leaves the picker with no selection and the stored text
// untouched until the user chooses. Choosing index 5, Aus, stores off and deactivates the manager.
// Choosing 3 stores controlOptionC, which a new pane then shows again.
TEST(GeneralSettings, HotKeyChoiceIsStoredAndAnUnknownStoredValueIsLeftAlone) {
  // setText returns nullopt on success and an error otherwise.
  ASSERT_EQ(defaults::setText(defaults::kHotkey, QStringLiteral("hyperSpace")), std::nullopt);
  {
    Rig rig;
    QComboBox* picker = rig.find<QComboBox>("hotkey");
    EXPECT_EQ(picker->currentIndex(), -1);
    ASSERT_EQ(picker->count(), 6);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Alt+Leertaste"));
    EXPECT_EQ(picker->itemText(5), QStringLiteral("Aus"));
    EXPECT_EQ(defaults::textValue(defaults::kHotkey), QStringLiteral("hyperSpace"));

    choose(*picker, 5);
    EXPECT_EQ(defaults::textValue(defaults::kHotkey), QStringLiteral("off"));
    EXPECT_FALSE(HotKeyManager::shared().isActive());
    choose(*picker, 3);
    EXPECT_EQ(defaults::textValue(defaults::kHotkey), QStringLiteral("controlOptionC"));
  }
  Rig again;
  EXPECT_EQ(again.find<QComboBox>("hotkey")->currentIndex(), 3);
  // QSettings outlives the test, so the key is removed for the tests that follow.
  QSettings().remove(QLatin1String(defaults::kHotkey));
}

// Alt+Space belongs to the window manager on most Linux desktops: without a
// stored choice the hot key is Ctrl+Alt+Space, shown as such in the picker.
TEST(GeneralSettings, WithoutAStoredChoiceTheHotKeyIsCtrlAltSpace) {
  QSettings().remove(QLatin1String(defaults::kHotkey));
  EXPECT_EQ(storedHotKeyPreset(), HotKeyPreset::ControlOptionSpace);
  EXPECT_EQ(title(storedHotKeyPreset()), QStringLiteral("Strg+Alt+Leertaste"));
  EXPECT_EQ(rawValue(storedHotKeyPreset()), "controlOptionSpace");
  {
    Rig rig;
    EXPECT_EQ(rig.find<QComboBox>("hotkey")->currentText(), QStringLiteral("Strg+Alt+Leertaste"));
    // Without an X server registration fails, but nobody holds the key:
    // the pane does not claim it is taken.
    HotKeyManager::shared().apply(storedHotKeyPreset());
    EXPECT_FALSE(HotKeyManager::shared().isActive());
    EXPECT_TRUE(rig.find<QLabel>("hotkeyTaken")->isHidden());
  }
  ASSERT_EQ(defaults::setText(defaults::kHotkey, QStringLiteral("hyperSpace")), std::nullopt);
  // Reading the preset falls back to the default for an unknown value, while the picker, as the
  // previous test shows, selects nothing for it.
  EXPECT_EQ(storedHotKeyPreset(), HotKeyPreset::ControlOptionSpace) << "a value that names no preset";
  QSettings().remove(QLatin1String(defaults::kHotkey));
}

TEST(GeneralSettings, TaskbarAndNotificationSwitchesStoreTheirDefaults) {
  Rig rig;
  QCheckBox* taskbar = rig.find<QCheckBox>("showDockIcon");
  EXPECT_TRUE(taskbar->isChecked());
  taskbar->click();
  // With fallback true, a false result can only come from storage. The check after the second
  // click uses the opposite fallback the same way.
  EXPECT_FALSE(defaults::boolValue(defaults::kShowDockIcon, true));
  EXPECT_FALSE(TaskbarPolicy::shared().showInTaskbar());
  taskbar->click();
  EXPECT_TRUE(defaults::boolValue(defaults::kShowDockIcon, false));
  EXPECT_TRUE(TaskbarPolicy::shared().showInTaskbar());

  QCheckBox* notify = rig.find<QCheckBox>("notifyFavorites");
  EXPECT_FALSE(notify->isChecked());
  notify->click();
  EXPECT_TRUE(defaults::boolValue(defaults::kNotifyFavorites));
  notify->click();
  EXPECT_FALSE(defaults::boolValue(defaults::kNotifyFavorites, true));
  // The third click turns notifications on a second time.
  notify->click();
  // Turning it on asks each time; turning it off asks nothing.
  EXPECT_EQ(rig.notifier->authorization_requests, 2);
}

// As on a full disk: the settings file stays readable but cannot be
// written. Each switch and the hot key go back to the stored value, and the
// change is not taken into use.
TEST(GeneralSettings, APreferenceThatCannotBeStoredSaysSoAndShowsTheStoredValue) {
  // The notification and hot key preferences are stored first, so each control starts on a value
  // it can return to. The taskbar switch starts on from its default.
  ASSERT_EQ(defaults::setBool(defaults::kNotifyFavorites, true), std::nullopt);
  ASSERT_EQ(defaults::setText(defaults::kHotkey, QStringLiteral("controlOptionC")), std::nullopt);
  // The policy's state before the cases, kept to prove that the failed change never reached it.
  const bool in_taskbar = TaskbarPolicy::shared().showInTaskbar();
  {
    Rig rig;
    holdToasts(*rig.model);
    QCheckBox* notify = rig.find<QCheckBox>("notifyFavorites");
    QCheckBox* taskbar = rig.find<QCheckBox>("showDockIcon");
    QComboBox* hotkey = rig.find<QComboBox>("hotkey");
    ASSERT_TRUE(notify->isChecked());
    ASSERT_TRUE(taskbar->isChecked());
    ASSERT_EQ(hotkey->currentIndex(), 3);

    const std::string too_big = "Einstellungen nicht gespeichert: Datei zu groß (Code 27)";
    const struct {
      const char* what;
      std::function<void()> change;
      std::function<bool()> shows_stored;
    } cases[] = {
        {"notifications", [&] { notify->click(); }, [&] { return notify->isChecked(); }},
        {"taskbar", [&] { taskbar->click(); }, [&] { return taskbar->isChecked(); }},
        {"hot key", [&] { choose(*hotkey, 5); }, [&] { return hotkey->currentIndex() == 3; }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // A non-error toast set before each case means the error toast found afterwards must come
      // from this case, not from the one before.
      rig.model->showToast("vorher", false);
      {
        // The limit covers only the change. It ends with the inner scope, so the checks and the
        // later reads run without it.
        FileSizeLimit limit(16);
        c.change();
      }
      EXPECT_TRUE(c.shows_stored());
      ASSERT_TRUE(rig.model->toast());
      EXPECT_EQ(rig.model->toast()->message, too_big);
      EXPECT_TRUE(rig.model->toast()->is_error);
    }
    // None of the rejected changes reached storage, the taskbar policy or the notifier; the
    // notification change was a switch to off.
    EXPECT_TRUE(defaults::boolValue(defaults::kNotifyFavorites));
    EXPECT_TRUE(defaults::boolValue(defaults::kShowDockIcon, false));
    EXPECT_EQ(defaults::textValue(defaults::kHotkey), QStringLiteral("controlOptionC"));
    EXPECT_EQ(TaskbarPolicy::shared().showInTaskbar(), in_taskbar);
    EXPECT_EQ(rig.notifier->authorization_requests, 0);
  }
  // The stored preferences are removed so later tests start without them.
  QSettings().remove(QLatin1String(defaults::kNotifyFavorites));
  QSettings().remove(QLatin1String(defaults::kHotkey));
}

// The two clicks take the two answers in order. The label shows only the second, set as plain
// text, so the installer's text is never read as markup.
TEST(GeneralSettings, InstallShowsTheLatestTextOnly) {
  Rig rig;
  QStringList answers = {QStringLiteral("erste Antwort"), QStringLiteral("Installiert: /x/tdw")};
  rig.pane->setInstallerForTest([&answers] { return answers.takeFirst(); });
  QLabel* status = rig.find<QLabel>("cliStatus");
  // The status label stays hidden until the first install.
  EXPECT_TRUE(status->isHidden());
  QPushButton* install = rig.find<QPushButton>("installCli");
  install->click();
  install->click();
  EXPECT_FALSE(status->isHidden());
  EXPECT_EQ(status->text(), QStringLiteral("Installiert: /x/tdw"));
  EXPECT_EQ(status->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace tdw::app::testing
