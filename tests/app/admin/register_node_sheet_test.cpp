// The registration sheet for a waiting device over the fake core: the user
// list with the first user chosen, the link taken from the clipboard, the
// rules of "Registrieren", and the toast that follows the model's refresh.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "admin/preauth_keys_view.h"
#include "admin/register_node_sheet.h"
#include "admin_fixture.h"

namespace tdw::app::testing {
namespace {

// Drives RegisterNodeSheet through PreAuthKeysView. open() puts text on the clipboard, shows the
// page on the first call with an empty key list, triggers Registrieren and answers the sheet's
// user listing with the given users, or a 401 failure when none are given, then returns the open
// sheet. page_ survives between calls within a test, so a second open() reuses the shown page. A
// successful registration queues an "api" refresh that the test must answer before the result
// toast appears and the sheet closes.
class RegisterNode : public AdminPageTest {
 protected:
  RegisterNodeSheet& open(const QString& clipboard, std::optional<std::vector<bn::HsUser>> users) {
    QGuiApplication::clipboard()->setText(clipboard);
    if (!page_) {
      page_ = &showPage<PreAuthKeysView>();
      core().hs_preauth_key_lists.take().succeed({});
    }
    toolAction(*page_, QStringLiteral("Registrieren"))->trigger();
    if (users) {
      core().hs_user_lists.take().succeed(*users);
    } else {
      core().hs_user_lists.take().fail(unauthorized());
    }
    drainEvents();
    return *page_->registerSheet();
  }
  PreAuthKeysView* page_ = nullptr;
};

TEST_F(RegisterNode, TakesACopiedRegistrationLinkWholeAndChoosesTheFirstUser) {
  const QString link = QStringLiteral(" https://hs.example/register/mkey:abc?x=1 ");
  RegisterNodeSheet& sheet = open(link, std::vector{makeUser(4, "technik"), makeUser(2, "ops")});
  // The copied link is taken as it is, surrounding spaces included.
  EXPECT_EQ(sheet.inputField()->text(), link);
  EXPECT_EQ(sheet.userPicker()->currentText(), QStringLiteral("technik"));
  EXPECT_TRUE(sheet.registerButton()->isEnabled());
  sheet.reject();
  drainEvents();

  // Each opening starts empty and asks the clipboard again.
  RegisterNodeSheet& other = open(QStringLiteral("kein Link"), std::vector{makeUser(4, "technik")});
  // Clipboard text that is not a link leaves the field empty and the button disabled.
  EXPECT_EQ(other.inputField()->text(), QString());
  EXPECT_FALSE(other.registerButton()->isEnabled());
}

TEST_F(RegisterNode, WithoutUsersNothingCanBeRegistered) {
  RegisterNodeSheet& sheet = open(QStringLiteral("https://hs.example/register/abc"), std::nullopt);
  EXPECT_EQ(sheet.userPicker()->count(), 0);
  EXPECT_FALSE(sheet.registerButton()->isEnabled());
  EXPECT_FALSE(model().toast()) << "a failed user list is not reported";
}

TEST_F(RegisterNode, RegistersAsTypedAndReportsAfterTheModelsRefresh) {
  RegisterNodeSheet& sheet = open(QString(), std::vector{makeUser(4, "technik"), makeUser(2, "ops")});
  sheet.userPicker()->setCurrentIndex(1);
  sheet.inputField()->setText(QStringLiteral("  kein-link "));
  sheet.registerButton()->click();
  // While the request is pending the sheet is busy and the button is disabled, so it cannot be
  // submitted twice.
  EXPECT_TRUE(sheet.isBusy());
  EXPECT_FALSE(sheet.registerButton()->isEnabled());
  ASSERT_EQ(core().hs_node_registrations.size(), 1u);
  // The core receives the chosen user by name and the input exactly as typed, spaces included.
  EXPECT_EQ(core().hs_node_registrations.front().args, (std::vector<std::string>{"hs", "ops", "  kein-link "}));
  core().hs_node_registrations.take().fail(bn::CoreError(bn::ErrorKind::Config, "Keine Registrierungs-ID erkannt"));
  drainEvents();
  EXPECT_EQ(toastText(model()), "Keine Registrierungs-ID erkannt");
  EXPECT_FALSE(sheet.isBusy());
  ASSERT_TRUE(page_->registerSheet()) << "the sheet stays open";

  const struct {
    std::string answer;
    std::string toast;
  } cases[] = {{"<b>neuer-pc</b>", "<b>neuer-pc</b> registriert"}, {"", "Gerät registriert"}};
  for (const auto& c : cases) {
    // A success closes the sheet, so the second case opens it again.
    RegisterNodeSheet& current = page_->registerSheet() ? *page_->registerSheet()
                                                        : open(QString(), std::vector{makeUser(4, "technik")});
    current.inputField()->setText(QStringLiteral("Kx7Qw2Rt9Ze"));
    current.registerButton()->click();
    // Setting this toast after the click and before the answer shows that no toast appears until
    // the refresh is answered.
    model().showToast("vorher", false);
    core().hs_node_registrations.take().succeed(c.answer);
    drainEvents();
    EXPECT_EQ(toastText(model()), "vorher") << "no toast before the refresh";
    ASSERT_EQ(core().refreshes.size(), 1u);
    EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"api"}));
    core().refreshes.take().succeed(makeSnapshot({}));
    drainEvents();
    EXPECT_EQ(toastText(model()), c.toast);
    EXPECT_FALSE(page_->registerSheet());
  }
}

} // namespace
} // namespace tdw::app::testing
