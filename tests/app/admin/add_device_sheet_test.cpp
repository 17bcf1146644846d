// The add-device sheet over the fake core, opened from the pre-auth keys
// page: the form with its owner list, tag suggestion and rules, the request
// it sends, and the result with the key and the join commands.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "admin/add_device_sheet.h"
#include "admin/copy_box.h"
#include "admin/preauth_keys_view.h"
#include "admin_fixture.h"
#include "model/qt_text.h"

namespace tdw::app::testing {
namespace {

// A device named after its key, with the given tags; the key's server part (hs or other) decides
// below which devices count for the tag suggestion.
bn::Device tagged(const std::string& key, std::vector<std::string> tags) {
  bn::Device d = makeDevice(key, key);
  d.tags = std::move(tags);
  return d;
}

class AddDevice : public AdminPageTest {
 protected:
  // The sheet of a loaded keys page, before its users arrive.
  AddDeviceSheet& open() {
    // The keys page loads on show; answering its key list with an empty one lets the toolbar
    // action open the sheet on a loaded page.
    page_ = &showPage<PreAuthKeysView>();
    core().hs_preauth_key_lists.take().succeed({});
    drainEvents();
    toolAction(*page_, QStringLiteral("Gerät hinzufügen"))->trigger();
    EXPECT_TRUE(page_->addDeviceSheet());
    return *page_->addDeviceSheet();
  }
  void users(std::vector<bn::HsUser> list) {
    core().hs_user_lists.take().succeed(std::move(list));
    drainEvents();
  }
  // Owner picker texts in order; entry 0 is the no-owner choice, so user entries start at index 1.
  QStringList owners(AddDeviceSheet& sheet) {
    QStringList names;
    for (int i = 0; i < sheet.ownerPicker()->count(); ++i) names << sheet.ownerPicker()->itemText(i);
    return names;
  }
  PreAuthKeysView* page_ = nullptr;
};

TEST_F(AddDevice, SuggestsTheMostUsedTagAndNeedsAnOwnerOrATag) {
  // On server hs, tag:a and tag:b are on two devices each and tag:c on one; with the two other
  // devices counted, tag:c would lead with three, so expecting tag:a also shows that only hs
  // devices count.
  model().setSnapshot(makeSnapshot({tagged("hs/1", {"tag:b", "tag:c"}), tagged("hs/2", {"tag:b"}),
                                    tagged("hs/3", {"tag:a"}), tagged("hs/4", {"tag:a"}),
                                    tagged("other/5", {"tag:c"}), tagged("other/6", {"tag:c"})}));
  AddDeviceSheet& sheet = open();
  EXPECT_EQ(sheet.validityPicker()->currentText(), QStringLiteral("24 Stunden"));
  // Names are shown as plain text: the markup in the second name reaches the picker unchanged.
  users({makeUser(1, "technik"), makeUser(3, "<b>kanzlei</b>")});
  EXPECT_EQ(owners(sheet), (QStringList{QStringLiteral("Keiner – nur Tags"), QStringLiteral("technik"),
                                        QStringLiteral("<b>kanzlei</b>")}));
  EXPECT_EQ(sheet.ownerPicker()->currentIndex(), 0) << "no owner is preselected";
  EXPECT_EQ(sheet.tagsField()->text(), QStringLiteral("tag:a")) << "ties go to the first tag in order";
  EXPECT_FALSE(sheet.isWarningShown());
  EXPECT_TRUE(sheet.createButton()->isEnabled());

  // Blank or whitespace-only tags with no owner warn and disable create; an owner (index 2) makes
  // blank tags enough, and any tag makes the owner optional.
  const struct {
    const char* tags;
    int owner;
    bool warning;
  } cases[] = {{"", 0, true}, {" \t ", 0, true}, {"  ", 2, false}, {"tag:x", 0, false}};
  for (const auto& c : cases) {
    sheet.tagsField()->setText(QString::fromUtf8(c.tags));
    sheet.ownerPicker()->setCurrentIndex(c.owner);
    EXPECT_EQ(sheet.isWarningShown(), c.warning) << '"' << c.tags << "\" owner " << c.owner;
    EXPECT_EQ(sheet.createButton()->isEnabled(), !c.warning);
  }
}

TEST_F(AddDevice, TextTypedBeforeTheUsersArriveIsKeptAndFailedUsersLeaveOnlyNoOwner) {
  model().setSnapshot(makeSnapshot({tagged("hs/1", {"tag:kasse"})}));
  AddDeviceSheet& sheet = open();
  // Typed while the user list is still pending; its arrival, here a failure, must not replace it
  // with the suggestion tag:kasse.
  sheet.tagsField()->setText(QStringLiteral("tag:eigen"));
  core().hs_user_lists.take().fail(unauthorized());
  drainEvents();
  EXPECT_EQ(sheet.tagsField()->text(), QStringLiteral("tag:eigen"));
  EXPECT_EQ(owners(sheet), QStringList{QStringLiteral("Keiner – nur Tags")});
  EXPECT_FALSE(model().toast()) << "a failed user list is not reported";
}

TEST_F(AddDevice, SendsTheFormAsOneRequestAndKeepsTheFormAfterAFailure) {
  AddDeviceSheet& sheet = open();
  users({makeUser(1, "technik"), makeUser(3, "kanzlei")});
  // Index 2 is kanzlei, whose id 3 becomes the owner argument.
  sheet.ownerPicker()->setCurrentIndex(2);
  // Commas and spaces split, tabs do not: the request gets kasse, tag:b and c\td joined by single
  // commas, and kasse is sent without a tag: prefix.
  sheet.tagsField()->setText(QStringLiteral("kasse,,tag:b  c\td"));
  // The third validity entry, sent as 168 hours.
  sheet.validityPicker()->setCurrentIndex(2);
  sheet.reusableToggle()->setChecked(true);
  sheet.ephemeralToggle()->setChecked(true);
  // Return in the tags field submits like the create button, and the sheet stays busy until the
  // request ends.
  QTest::keyClick(sheet.tagsField(), Qt::Key_Return);
  EXPECT_TRUE(sheet.isBusy());
  EXPECT_FALSE(sheet.createButton()->isEnabled());
  ASSERT_EQ(core().hs_preauth_key_creations.size(), 1u);
  EXPECT_EQ(core().hs_preauth_key_creations.front().args,
            (std::vector<std::string>{"hs", "3", "reusable", "ephemeral", "168", "kasse,tag:b,c\td"}));

  // A failure shows its message as a toast, leaves the typed text as it was and calls no done, so
  // the page list is not reloaded.
  core().hs_preauth_key_creations.take().fail(
      bn::CoreError(bn::ErrorKind::Api, "Headscale-API: 400 – invalid tag"));
  drainEvents();
  EXPECT_EQ(toastText(model()), "Headscale-API: 400 – invalid tag");
  EXPECT_FALSE(sheet.isBusy());
  EXPECT_FALSE(sheet.created());
  EXPECT_EQ(sheet.tagsField()->text(), QStringLiteral("kasse,,tag:b  c\td"));
  EXPECT_TRUE(core().hs_preauth_key_lists.empty()) << "done is not called";

  // An owner and blank tags: an empty tag list.
  sheet.tagsField()->setText(QStringLiteral("   "));
  sheet.createButton()->click();
  EXPECT_EQ(core().hs_preauth_key_creations.front().args.back(), "");
}

TEST_F(AddDevice, ResultShowsTheNewKeyAndTheCommandOfEachPlatform) {
  // Fake commands in the order linux, macos, windows, up; the picker below shows them in another
  // order.
  core().join_commands_value = {"linux-cmd", "macos-cmd", "windows-cmd", "up-cmd"};
  AddDeviceSheet& sheet = open();
  users({});
  sheet.tagsField()->setText(QStringLiteral("tag:kasse"));
  sheet.createButton()->click();
  bn::HsPreAuthKey key;
  key.id = 102;
  key.key = "hskey-auth-Ab3dE6gH9jKl-Zx8vQ2wE7rT5yU1iO4pL";
  core().hs_preauth_key_creations.take().succeed(key);
  drainEvents();

  const auto& log = core().log;
  // The join commands are fetched for the new key before done reloads the keys page, which is why
  // they are the last two log lines.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "join_commands hs " + key.key);
  EXPECT_EQ(log.back(), "hs_preauth_keys hs") << "done reloads the page's list after the result";
  ASSERT_TRUE(sheet.created());
  EXPECT_FALSE(sheet.isBusy());
  EXPECT_EQ(sheet.heading()->text(), QStringLiteral("Auth-Key erstellt"));
  EXPECT_EQ(sheet.keyBox()->title(), QStringLiteral("Auth-Key"));
  EXPECT_EQ(sheet.keyBox()->text(), qs(key.key));
  // The key has no expiry set, so the date reads as a dash, and reusable left false reads
  // einmalig.
  EXPECT_EQ(sheet.validityLine()->text(), QStringLiteral("Gültig bis – · einmalig"));
  EXPECT_EQ(core().hs_preauth_key_lists.size(), 1u);

  const struct {
    const char* title;
    const char* text;
    bool hint;
  } platforms[] = {
      {"Auf dem neuen Linux-Rechner ausführen", "linux-cmd", false},
      {"In einer PowerShell als Administrator ausführen", "windows-cmd", true},
      {"Nach Installation der Tailscale-App im Terminal ausführen", "macos-cmd", false},
      {"Befehl", "up-cmd", false},
  };
  // Picker order is Linux, Windows, macOS, then the bare command, and only the Windows entry shows
  // the hint.
  EXPECT_EQ(sheet.platformPicker()->currentIndex(), 0);
  for (int i = 0; i < 4; ++i) {
    sheet.platformPicker()->setCurrentIndex(i);
    EXPECT_EQ(sheet.commandBox()->title(), QString::fromUtf8(platforms[i].title));
    EXPECT_EQ(sheet.commandBox()->text(), QString::fromUtf8(platforms[i].text));
    EXPECT_EQ(!sheet.windowsHint()->isHidden(), platforms[i].hint);
  }

  // Each copy button puts its box's text on the clipboard with its own toast; the command box
  // still holds the last picked platform, up-cmd.
  sheet.keyBox()->copyButton()->click();
  EXPECT_EQ(toastText(model()), "Key kopiert");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), qs(key.key));
  sheet.commandBox()->copyButton()->click();
  EXPECT_EQ(toastText(model()), "Befehl kopiert");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("up-cmd"));
}

TEST_F(AddDevice, NoCommandsMeansNoResultAndNoDone) {
  // Fetching the commands fails after the key is made: the sheet shows no result, ends busy and
  // calls no done.
  core().failures.emplace("join_commands", bn::CoreError(bn::ErrorKind::NotFound, "Nicht gefunden: Server hs"));
  AddDeviceSheet& sheet = open();
  users({makeUser(1, "technik")});
  sheet.ownerPicker()->setCurrentIndex(1);
  sheet.createButton()->click();
  core().hs_preauth_key_creations.take().succeed(bn::HsPreAuthKey{});
  drainEvents();
  EXPECT_EQ(toastText(model()), "Nicht gefunden: Server hs");
  EXPECT_FALSE(sheet.created());
  EXPECT_FALSE(sheet.isBusy());
  EXPECT_TRUE(core().hs_preauth_key_lists.empty());
}

TEST_F(AddDevice, ACreationThatEndsAfterTheSheetClosedStillReloadsThePage) {
  AddDeviceSheet& sheet = open();
  users({makeUser(1, "technik")});
  sheet.ownerPicker()->setCurrentIndex(1);
  sheet.createButton()->click();
  // Escape closes the sheet while the creation is pending; its later success still triggers one
  // reload of the page list.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  drainEvents();
  EXPECT_FALSE(page_->addDeviceSheet());
  core().hs_preauth_key_creations.take().succeed(bn::HsPreAuthKey{});
  drainEvents();
  EXPECT_EQ(core().hs_preauth_key_lists.size(), 1u);
}

} // namespace
} // namespace tdw::app::testing
