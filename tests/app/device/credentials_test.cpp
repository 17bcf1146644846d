// The credentials section: load, inherited credential, save, remove,
// reveal, and a keyring that cannot be read.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "device/credentials_section.h"
#include "device/segmented_control.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;

// Tests CredentialsSection against the ModelTest fixture's core. That core keeps credentials in a
// map keyed "device:<id>|<kind>". It queues one credential resolution when the section is built
// and again on each reload after a kind change or a removal; a test answers the oldest with
// take().succeed or fail, then runs drainEvents so the reply reaches the section. The failures
// map, keyed by a core call's name, makes that call fail with the given error. fromTag builds an
// answer from a tag scope with the password "geheim" and the label "Tag tag:web", which the
// section treats as an inherited credential.
bn::ResolvedCredential fromTag(const std::string& user) {
  return bn::ResolvedCredential{bn::Credential{user, "geheim"}, bn::scope::Tag{"hs", "tag:web"}, "Tag tag:web"};
}

class Credentials : public testing::ModelTest {
 protected:
  bn::Device device_ = makeDevice("hs/1", "box");
};

TEST_F(Credentials, OwnCredentialIsShownMaskedAndStored) {
  // Stored before construction, so the first load finds it; the section starts on the ssh kind,
  // hence the key suffix.
  core().credentials["device:hs/1|ssh"] = bn::Credential{"root", "pw"};
  CredentialsSection section(model(), device_);
  EXPECT_EQ(section.userField()->text(), "root");
  EXPECT_EQ(section.passwordField()->text(), "pw");
  EXPECT_EQ(section.passwordField()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(section.stored());
  // A credential of the device's own fills the fields, reports "Im Schlüsselbund" and shows the
  // remove button.
  EXPECT_EQ(section.statusText(), "Im Schlüsselbund");
  EXPECT_FALSE(section.removeButton()->isHidden());
  // The resolution finds the device's own scope: that is not inherited.
  core().credential_resolutions.take().succeed(
      bn::ResolvedCredential{bn::Credential{"root", "pw"}, bn::scope::Device{"hs/1"}, "Gerät"});
  // The answer only reaches the section once pending events are processed; checking inherited()
  // before this would not test the answer.
  drainEvents();
  EXPECT_FALSE(section.inherited());
}

TEST_F(Credentials, InheritedCredentialForTheChosenKind) {
  CredentialsSection section(model(), device_);
  // Answers the SSH resolution from construction, so the queue holds only the one the kind click
  // starts.
  core().credential_resolutions.take().succeed(std::nullopt);
  // Shown so the picker is laid out and segmentRect gives a point the click can hit.
  section.show();
  // Segment 1 is VNC; the click goes through the picker to the section, which reloads for that
  // kind.
  QTest::mouseClick(section.kindPicker(), Qt::LeftButton, {}, section.kindPicker()->segmentRect(1).center());
  EXPECT_EQ(section.kind(), bn::ConnectKind::Vnc);
  ASSERT_EQ(core().credential_resolutions.size(), 1u);
  // A resolution is asked with the device id and the lowercase kind name.
  EXPECT_EQ(core().credential_resolutions.front().args, (std::vector<std::string>{"hs/1", "vnc"}));
  core().credential_resolutions.take().succeed(fromTag("viewer"));
  drainEvents();
  // An inherited credential never fills the fields: it appears only as placeholders, the status
  // names the answer's label and the remove button hides, because nothing of the device's own is
  // stored.
  EXPECT_EQ(section.userField()->text(), "");
  EXPECT_EQ(section.userField()->placeholderText(), "viewer");
  EXPECT_EQ(section.passwordField()->placeholderText(), "geerbt");
  EXPECT_EQ(section.statusText(), "Geerbt: Tag tag:web");
  EXPECT_TRUE(section.removeButton()->isHidden());
}

TEST_F(Credentials, PromptAndHintWithNothingStoredOrInherited) {
  // The default user from the settings is offered for SSH only: for RDP the prompt and the hint
  // are both empty.
  core().settings_value.ssh_default_user = "pi";
  CredentialsSection section(model(), device_);
  core().credential_resolutions.take().succeed(std::nullopt);
  drainEvents();
  EXPECT_EQ(section.userPrompt(), "pi");
  EXPECT_EQ(section.statusText(), "Wird beim Verbinden automatisch eingesetzt.");
  section.setKind(bn::ConnectKind::Rdp);
  EXPECT_EQ(section.userPrompt(), "");
  EXPECT_EQ(section.statusText(), "");
}

TEST_F(Credentials, AnAnswerForTheKindLeftBehindIsDropped) {
  CredentialsSection section(model(), device_);
  section.setKind(bn::ConnectKind::Vnc); // while the SSH resolution is still out
  // One resolution from construction for SSH, one from setKind for VNC.
  ASSERT_EQ(core().credential_resolutions.size(), 2u);
  // take() hands out the oldest, the SSH one; its answer arrives for a kind no longer chosen and
  // is ignored.
  core().credential_resolutions.take().succeed(fromTag("ssh-user"));
  drainEvents();
  EXPECT_FALSE(section.inherited());
  // The VNC resolution, for the current kind, fails: the section leaves inherited() false and
  // raises no toast for it.
  core().credential_resolutions.take().fail(bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund: gesperrt"));
  drainEvents();
  EXPECT_FALSE(section.inherited());
  EXPECT_FALSE(model().toast());
}

TEST_F(Credentials, SaveIsEnabledByEitherFieldAndStoresTextsAsTyped) {
  CredentialsSection section(model(), device_);
  section.show();
  // With both fields empty there is nothing to save.
  EXPECT_FALSE(section.saveButton()->isEnabled());
  QTest::keyClicks(section.passwordField(), " pw ");
  EXPECT_TRUE(section.saveButton()->isEnabled());
  // The kind switch reloads and empties the fields; the stored " pw " below, not doubled, shows
  // the first typing was dropped.
  section.setKind(bn::ConnectKind::Rdp);
  QTest::keyClicks(section.passwordField(), " pw ");
  section.saveButton()->click();
  // The user stays empty and the spaces around the password are kept, not trimmed.
  EXPECT_EQ(core().credentials["device:hs/1|rdp"], (bn::Credential{"", " pw "}));
  // The toast names the kind that was saved.
  EXPECT_EQ(model().toast()->message, "Remotedesktop-Zugangsdaten gespeichert");
  EXPECT_TRUE(section.stored());
  EXPECT_FALSE(section.removeButton()->isHidden());
}

TEST_F(Credentials, RemoveReloadsThenReports) {
  core().credentials["device:hs/1|ssh"] = bn::Credential{"root", "pw"};
  CredentialsSection section(model(), device_);
  // Removal runs at once with no confirmation, then reloads: fields empty, not stored, and only
  // then the toast.
  section.removeButton()->click();
  EXPECT_EQ(core().credentials.count("device:hs/1|ssh"), 0u);
  EXPECT_EQ(section.userField()->text(), "");
  EXPECT_FALSE(section.stored());
  EXPECT_TRUE(section.removeButton()->isHidden());
  EXPECT_EQ(model().toast()->message, "Zugangsdaten entfernt");
  // One resolution from construction and one from the reload after removal.
  EXPECT_EQ(core().credential_resolutions.size(), 2u); // looked for an inherited one anew
}

TEST_F(Credentials, FailedSaveOrRemoveShowsTheErrorAndChangesNothing) {
  core().credentials["device:hs/1|ssh"] = bn::Credential{"root", "pw"};
  CredentialsSection section(model(), device_);
  // Keyed by the core call's name, so only deletion fails here; the error becomes the toast and
  // the section still counts as stored.
  core().failures.emplace("delete_credential", bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund: gesperrt"));
  section.removeButton()->click();
  EXPECT_EQ(model().toast()->message, "Schlüsselbund: gesperrt");
  EXPECT_TRUE(section.stored());
  core().failures.emplace("set_credential", bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund: voll"));
  section.saveButton()->click();
  EXPECT_EQ(model().toast()->message, "Schlüsselbund: voll");
}

TEST_F(Credentials, RevealShowsThePasswordUntilTheNextLoad) {
  core().credentials["device:hs/1|ssh"] = bn::Credential{"root", "pw"};
  CredentialsSection section(model(), device_);
  EXPECT_EQ(section.revealButton()->toolTip(), "Anzeigen");
  section.revealButton()->click();
  EXPECT_EQ(section.passwordField()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(section.revealButton()->toolTip(), "Verbergen");
  // A kind change reloads, and every load masks the password again.
  section.setKind(bn::ConnectKind::Vnc);
  EXPECT_FALSE(section.revealed());
  EXPECT_EQ(section.passwordField()->echoMode(), QLineEdit::Password);
}

TEST_F(Credentials, AnUnreadableKeyringIsShownAndNotSilentlyOverwritten) {
  // Reading fails on the first load: the message is kept in readError and shown as the status, and
  // nothing counts as stored.
  core().failures.emplace("credential", bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund: gesperrt"));
  CredentialsSection section(model(), device_);
  section.show();
  EXPECT_EQ(section.readError(), "Schlüsselbund: gesperrt");
  EXPECT_EQ(section.statusText(), "Schlüsselbund: gesperrt");
  EXPECT_FALSE(section.stored());

  QTest::keyClicks(section.passwordField(), "neu");
  // With an unreadable entry, save writes nothing at first but asks through a QMessageBox owned by
  // the section.
  section.saveButton()->click();
  EXPECT_EQ(core().credentials.count("device:hs/1|ssh"), 0u);
  auto* ask = section.findChild<QMessageBox*>();
  ASSERT_NE(ask, nullptr);
  // Cancel leaves the keyring untouched.
  ask->button(QMessageBox::Cancel)->click();
  drainEvents();
  EXPECT_EQ(core().credentials.count("device:hs/1|ssh"), 0u);

  section.saveButton()->click();
  ask = section.findChild<QMessageBox*>();
  ASSERT_NE(ask, nullptr);
  // The replacing button is found by its text; clicking it writes the typed password, clears
  // readError and the status turns to stored.
  for (QAbstractButton* button : ask->buttons()) {
    if (button->text() == "Ersetzen") button->click();
  }
  EXPECT_EQ(core().credentials["device:hs/1|ssh"].password, "neu");
  EXPECT_FALSE(section.readError());
  EXPECT_EQ(section.statusText(), "Im Schlüsselbund");
}

TEST(CredentialsWithoutCore, ShowTheInitialStateAndDoNothing) {
  // A model with no core: the section must still build, and save and remove must do nothing and
  // raise no toast.
  auto model = AppModel::create(AppModel::Parts{nullptr, "kaputt", nullptr, nullptr});
  CredentialsSection section(*model, makeDevice("hs/1", "box"));
  section.passwordField()->setText("x");
  section.saveButton()->click();
  section.remove();
  EXPECT_FALSE(section.stored());
  EXPECT_FALSE(model->toast());
}

} // namespace
} // namespace tdw::app
