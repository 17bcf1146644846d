// Pictures of every administration page and sheet in demo mode, saved to
// the build's screenshots folder for review; each is checked for the part
// it is taken for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QClipboard>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTranslator>

#include "admin/add_device_sheet.h"
#include "admin/admin_table.h"
#include "admin/register_node_sheet.h"
#include "admin/api_keys_view.h"
#include "admin/copy_box.h"
#include "admin/policy_view.h"
#include "admin/preauth_keys_view.h"
#include "admin/users_admin_view.h"
#include "demo_fixture.h"
#include "support/build_paths.h"

namespace tdw::app::testing {
namespace {

class AdminScreens : public DemoAdminTest {
 protected:
  // Runs once before any test of the suite. Icon theme, default locale and translator are
  // process-wide, so every picture shows the same icons and German button texts. The translator is
  // static because QApplication::installTranslator keeps only a pointer, and a local object would
  // be gone once this function returns.
  static void SetUpTestSuite() {
    // As the application itself: the desktop's icons, German standard buttons.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    static QTranslator translator;
    // When the qtbase translation cannot be loaded, nothing is installed and the standard buttons
    // keep Qt's built-in texts; the test still runs.
    if (translator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QApplication::installTranslator(&translator);
    }
  }

  // processEvents lets pending layout and paint work finish before the grab. The folder is the
  // screenshots folder next to the binary directory; mkpath(".") creates it along with any missing
  // parents. An ASSERT in this void helper returns only from save, so the test goes on to its next
  // step.
  void save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    const QDir dir(QString::fromUtf8(tdw::test::binary_dir()) + QStringLiteral("/../screenshots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    // The file name is the given name plus ".png", and QPixmap::save picks the format from that
    // suffix.
    EXPECT_TRUE(widget.grab().save(dir.filePath(name + QStringLiteral(".png"))));
  }
};

// One test walks every section in turn on the same AdminView, so each show() switches the page
// inside the window that is saved.
TEST_F(AdminScreens, EveryPageAndSheet) {
  AdminView& view = show(AdminSection::Users);
  // The caption joins title and subtitle so the picture names the section it shows.
  view.setWindowTitle(view.title() + QStringLiteral(" — ") + view.subtitle());
  auto& users = page<UsersAdminView>();
  // ASSERT rather than EXPECT, so no picture is taken of a page that is still loading.
  ASSERT_TRUE(waitFor([&] { return !users.isLoading(); }));
  users.table()->selectId(2);
  save(view, QStringLiteral("admin-users"));
  EXPECT_TRUE(users.table()->isVisible());
  // Each sheet follows the same pattern: open, save, check it is visible, then reject it so the
  // next step starts with no sheet open.
  users.openCreate();
  save(*users.createSheet(), QStringLiteral("admin-users-create"));
  EXPECT_TRUE(users.createSheet()->isVisible());
  users.createSheet()->reject();
  // at(2) needs at least three users in the demo list.
  users.openRename(users.users().at(2));
  save(*users.renameSheet(), QStringLiteral("admin-users-rename"));
  EXPECT_TRUE(users.renameSheet()->isVisible());
  users.renameSheet()->reject();
  users.openDelete(users.users().at(2));
  save(*users.deleteDialog(), QStringLiteral("admin-users-delete"));
  EXPECT_TRUE(users.deleteDialog()->isVisible());
  users.deleteDialog()->reject();

  show(AdminSection::Keys);
  auto& keys = page<PreAuthKeysView>();
  ASSERT_TRUE(waitFor([&] { return !keys.isLoading(); }));
  save(view, QStringLiteral("admin-keys"));
  // Exactly one of the empty state and the table may be shown, whichever the demo keys call for.
  EXPECT_NE(keys.isEmptyStateShown(), keys.table()->isVisible());
  keys.setShowExpired(true);
  save(view, QStringLiteral("admin-keys-all"));
  EXPECT_TRUE(keys.table()->isVisible()) << "the expired keys are listed";
  keys.openAddDevice();
  AddDeviceSheet& add = *keys.addDeviceSheet();
  // The picture waits until the owner picker holds more than one entry.
  ASSERT_TRUE(waitFor([&] { return add.ownerPicker()->count() > 1; }));
  save(add, QStringLiteral("admin-keys-add-device"));
  EXPECT_FALSE(add.isWarningShown());
  // Clearing the tags is what brings up the warning checked below.
  add.tagsField()->clear();
  save(add, QStringLiteral("admin-keys-add-device-warning"));
  EXPECT_TRUE(add.isWarningShown());
  add.ownerPicker()->setCurrentIndex(2);
  add.createButton()->click();
  ASSERT_TRUE(waitFor([&] { return add.created().has_value(); }));
  save(add, QStringLiteral("admin-keys-add-device-linux"));
  EXPECT_TRUE(add.commandBox()->isVisible());
  // Index 1 of the platform picker is the one whose picture is named for Windows and which shows
  // the Windows hint.
  add.platformPicker()->setCurrentIndex(1);
  save(add, QStringLiteral("admin-keys-add-device-windows"));
  EXPECT_TRUE(add.windowsHint()->isVisible());
  add.reject();
  // The clipboard is filled before the register sheet opens, so that content is in place when the
  // sheet is grabbed.
  QGuiApplication::clipboard()->setText(QStringLiteral("https://headscale.kunden.example.com/register/Kx7Qw2Rt9Ze"));
  keys.openRegister();
  ASSERT_TRUE(waitFor([&] { return keys.registerSheet()->userPicker()->count() > 0; }));
  save(*keys.registerSheet(), QStringLiteral("admin-keys-register"));
  EXPECT_TRUE(keys.registerSheet()->inputField()->isVisible());
  keys.registerSheet()->reject();

  show(AdminSection::Policy);
  auto& policy = page<PolicyView>();
  ASSERT_TRUE(waitFor([&] { return !policy.isLoading(); }));
  save(view, QStringLiteral("admin-policy"));
  EXPECT_FALSE(policy.editor()->toPlainText().isEmpty());
  // Appending an opening brace leaves the text unbalanced, so the check that follows reports a
  // status that is not ok.
  policy.editor()->appendPlainText(QStringLiteral("{"));
  policy.check();
  ASSERT_TRUE(waitFor([&] { return policy.status().has_value(); }));
  save(view, QStringLiteral("admin-policy-invalid"));
  EXPECT_FALSE(policy.status()->ok);
  EXPECT_TRUE(policy.statusLabel()->isVisible());
  // The confirmation is rejected, so nothing is saved.
  policy.askSave();
  save(*policy.confirmDialog(), QStringLiteral("admin-policy-confirm"));
  EXPECT_TRUE(policy.confirmDialog()->isVisible());
  policy.confirmDialog()->reject();

  show(AdminSection::ApiKeys);
  auto& api = page<ApiKeysView>();
  ASSERT_TRUE(waitFor([&] { return !api.keys().empty(); }));
  api.create();
  // Waits for both the shown new key and a list of three keys, so the picture shows the created
  // key among the others.
  ASSERT_TRUE(waitFor([&] { return api.newKey().has_value() && api.keys().size() == 3; }));
  save(view, QStringLiteral("admin-api-keys"));
  EXPECT_TRUE(api.newKeyBox()->isVisible());
}

} // namespace
} // namespace tdw::app::testing
