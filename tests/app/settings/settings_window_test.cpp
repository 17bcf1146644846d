// The settings window: its tabs, the stored tab, the size that follows the
// pane shown, and a picture of every pane in demo mode for review
// (build/test/screenshots/settings-*.png).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>

#include "model/user_defaults.h"
#include "settings/settings_view.h"
#include "support/demo_model.h"
#include "support/model_fixture.h"
#include "support/build_paths.h"

namespace tdw::app::testing {
namespace {

// Fixture for the settings window; TearDown removes the stored tab key so a tab stored by one test
// does not decide which tab the next test opens on.
class SettingsWindow : public ModelTest {
 protected:
  void TearDown() override { QSettings().remove(QLatin1String(defaults::kSettingsTab)); }
};

TEST_F(SettingsWindow, TabsInOrderAndTheStoredTab) {
  // The stored tags map to tabs as this test checks: "credentials" to 3 ("Zugangsdaten"), "server"
  // to 1, "about" to 4 and "connections" to 2.
  defaults::rememberText(defaults::kSettingsTab, QStringLiteral("credentials"));
  SettingsView view(model());
  QTabBar* tabs = view.tabBar();
  ASSERT_EQ(tabs->count(), 5);
  QStringList labels;
  for (int i = 0; i < tabs->count(); ++i) labels << tabs->tabText(i);
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Allgemein"), QStringLiteral("Server"),
                                 QStringLiteral("Verbindungen"), QStringLiteral("Zugangsdaten"),
                                 QStringLiteral("Info")}));
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Einstellungen"));
  view.show();
  // Checked after show(): the stored "credentials" has put the window on index 3.
  EXPECT_EQ(tabs->currentIndex(), 3);

  // Choosing a tab stores it; opening again shows the tab last shown.
  tabs->setCurrentIndex(1);
  // Choosing index 1 writes that tab's tag back under the same key.
  EXPECT_EQ(defaults::textValue(defaults::kSettingsTab), QStringLiteral("server"));
  // Hide, store "about", show again: the window goes to the stored tab on showing, so it lands on
  // index 4 even though index 1 was the last tab chosen in it.
  view.hide();
  defaults::rememberText(defaults::kSettingsTab, QStringLiteral("about"));
  view.show();
  EXPECT_EQ(tabs->currentIndex(), 4);
  // An open window follows a newly stored tab as well.
  defaults::rememberText(defaults::kSettingsTab, QStringLiteral("connections"));
  // showStoredTab lets a visible window take a tag stored later without being hidden and shown.
  view.showStoredTab();
  EXPECT_EQ(tabs->currentIndex(), 2);
}

// A stored tag with no matching tab, here "advanced", falls back to index 0, "Allgemein".
TEST_F(SettingsWindow, UnknownStoredTabShowsGeneral) {
  defaults::rememberText(defaults::kSettingsTab, QStringLiteral("advanced"));
  SettingsView view(model());
  view.show();
  EXPECT_EQ(view.tabBar()->currentIndex(), 0);
}

// Heights are read after each tab change: the window must be shorter on "Info" (4) than on
// "Verbindungen" (2), the width stays 640, and the pane last shown is at least 560 high.
TEST_F(SettingsWindow, WidthIsFixedAndHeightFollowsThePane) {
  SettingsView view(model());
  view.show();
  view.tabBar()->setCurrentIndex(4);
  const int about = view.height();
  view.tabBar()->setCurrentIndex(2);
  const int connections = view.height();
  EXPECT_EQ(view.width(), 640);
  EXPECT_LT(about, connections);
  EXPECT_GE(view.currentPane()->height(), 560);
}

// ---- pictures of the panes in demo mode

class SettingsPictures : public DemoModelTest {};

TEST_F(SettingsPictures, EveryPaneInDemoMode) {
  // Pictures go to a screenshots directory beside the test binary directory; mkpath also succeeds
  // when it already exists.
  const QDir out(QString::fromUtf8(tdw::test::binary_dir()) + QStringLiteral("/../screenshots"));
  ASSERT_TRUE(QDir().mkpath(out.path()));
  // A tag-scoped VNC credential and a server-scoped SSH credential give the credentials pane
  // entries to show.
  core().set_credential(bn::scope::Tag{"kunden", "tag:kasse"}, bn::ConnectKind::Vnc, {"kasse", "x"});
  core().set_credential(bn::scope::Server{"labor"}, bn::ConnectKind::Ssh, {"admin", "y"});
  // The version the application sets at start, for the "Info" pane.
  QCoreApplication::setApplicationVersion(QStringLiteral(TDW_APP_VERSION));
  SettingsView view(model());
  view.show();
  for (int i = 0; i < view.tabBar()->count(); ++i) {
    view.tabBar()->setCurrentIndex(i);
    // On the "server" pane the test clicks the "test" button and waits for the "testResult" label
    // and the "localProfiles" widget, so the picture shows the result and not the pane before it.
    if (SettingsView::tag(i) == "server") {
      view.currentPane()->findChild<QPushButton*>(QStringLiteral("test"))->click();
      ASSERT_TRUE(waitUntil([&] {
        auto* result = view.findChild<QLabel*>(QStringLiteral("testResult"));
        return result && result->isVisible();
      }));
      ASSERT_TRUE(
          waitUntil([&] { return view.findChild<QWidget*>(QStringLiteral("localProfiles"))->isVisible(); }));
    }
    // Pending layout and paint events run before the grab.
    drainEvents();
    // tag(i) offers data() and size(), so it is converted with an explicit length; the file name
    // becomes e.g. settings-server.png.
    const QString file =
        out.filePath(QStringLiteral("settings-%1.png")
                         .arg(QString::fromUtf8(SettingsView::tag(i).data(),
                                                static_cast<qsizetype>(SettingsView::tag(i).size()))));
    EXPECT_TRUE(view.currentPane()->isVisible()) << file.toStdString();
    EXPECT_TRUE(view.grab().save(file)) << file.toStdString();
  }
}

} // namespace
} // namespace tdw::app::testing
