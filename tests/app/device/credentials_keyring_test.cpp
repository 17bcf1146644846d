// One credential round trip through the credentials section, the real
// core and gnome-keyring in a private D-Bus session.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "device/credentials_section.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "tidewell/core.h"

namespace tdw::app {
namespace {

// Demo mode is unset so the core uses the real keyring. The inner scope destroys the first
// section, so the next one must read from the keyring, not from widget state. The password
// contains non-ASCII characters, dollar signs and a space, checking that it comes back unchanged
// and is shown masked. After removal the field is empty, and a fresh section finds nothing stored.
TEST(CredentialsKeyring, SavedCredentialIsReadBackAndRemoved) {
  qunsetenv("TDW_DEMO");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto core = bn::Core::create(utf8(dir.filePath("config")), utf8(dir.filePath("cache")), std::nullopt);
  auto model = AppModel::create(AppModel::Parts{std::move(core), std::nullopt, nullptr, nullptr});
  bn::Device device;
  device.key = "srv/4711";
  device.server_id = "srv";
  device.node_id = 4711;

  {
    CredentialsSection section(*model, device);
    EXPECT_FALSE(section.stored());
    EXPECT_FALSE(section.readError());
    section.setKind(bn::ConnectKind::Vnc);
    section.userField()->setText("viewer");
    section.passwordField()->setText("pä$$ wört");
    section.save();
    EXPECT_TRUE(section.stored());
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->message, "VNC-Zugangsdaten gespeichert");
  }
  CredentialsSection again(*model, device);
  again.setKind(bn::ConnectKind::Vnc);
  EXPECT_TRUE(again.stored());
  EXPECT_EQ(again.userField()->text(), "viewer");
  EXPECT_EQ(again.passwordField()->text(), QString::fromUtf8("pä$$ wört"));
  EXPECT_EQ(again.passwordField()->echoMode(), QLineEdit::Password);

  again.remove();
  EXPECT_FALSE(again.stored());
  EXPECT_EQ(again.passwordField()->text(), "");
  CredentialsSection after(*model, device);
  after.setKind(bn::ConnectKind::Vnc);
  EXPECT_FALSE(after.stored());
}

} // namespace
} // namespace tdw::app
