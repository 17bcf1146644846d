// One round trip of a default credential through the credentials pane and
// the real core against a real gnome-keyring. Runs only inside
// scripts/with-keyring.sh, which gives it a private bus and a throw-away
// keyring; anywhere else the process stops before it touches any bus.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>

#include "model/qt_text.h"
#include "settings/credential_settings.h"
#include "support/model_fixture.h"
#include "tidewell/core.h"

namespace tdw::app::testing {
namespace {

TEST(CredentialSettingsKeyring, StoresReadsAndDeletesThroughTheKeyring) {
  qunsetenv("TDW_DEMO");
  QTemporaryDir folders;
  ASSERT_TRUE(folders.isValid());
  const QDir root(folders.path());
  auto model = AppModel::create(
      AppModel::Parts{bn::Core::create(utf8(root.filePath(QStringLiteral("config"))),
                                       utf8(root.filePath(QStringLiteral("cache"))), std::nullopt),
                      std::nullopt, nullptr, nullptr});
  // The servers and tags as a refresh would have brought them.
  bn::Device tagged = makeDevice("hs/1", "kasse-01");
  tagged.tags = {"tag:kasse"};
  bn::Snapshot snapshot = makeSnapshot({tagged});
  snapshot.servers = {makeServerState("hs", "Zentrale")};
  model->setSnapshot(snapshot);
  {
    CredentialSettings pane(*model);
    pane.show();
    auto* target = pane.findChild<QComboBox*>(QStringLiteral("target"));
    const int index = target->findText(QStringLiteral("tag:kasse"));
    ASSERT_EQ(index, 1);
    target->setCurrentIndex(index);
    emit target->activated(index);
    pane.findChild<QLineEdit*>(QStringLiteral("username"))->setText(QStringLiteral("kasse"));
    pane.findChild<QLineEdit*>(QStringLiteral("password"))
        ->setText(QStringLiteral("Pässwort mit Leerzeichen"));
    pane.findChild<QPushButton*>(QStringLiteral("add"))->click();
    ASSERT_TRUE(model->toast());
    ASSERT_EQ(model->toast()->message, "Gespeichert");

    auto* table = pane.findChild<QTableWidget*>(QStringLiteral("credentials"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Tag tag:kasse"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("kasse"));
    const auto stored = model->core()->credential(bn::scope::Tag{"hs", "tag:kasse"}, bn::ConnectKind::Ssh);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (bn::Credential{"kasse", "Pässwort mit Leerzeichen"}));

    qobject_cast<QToolButton*>(table->cellWidget(0, 4))->click();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(model->core()->credential(bn::scope::Tag{"hs", "tag:kasse"}, bn::ConnectKind::Ssh));
  }
  model.reset();
  drainEvents();
}

} // namespace
} // namespace tdw::app::testing
