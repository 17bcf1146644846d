// The about pane's version lines, and the client line that follows the
// snapshot.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include "settings/about_settings.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

TEST(AboutLines, VersionAndClientTexts) {
  EXPECT_EQ(aboutVersionLine(QStringLiteral("0.1.0"), std::string("0.1.0-core")),
            QStringLiteral("Version 0.1.0 · Core 0.1.0-core"));
  // An empty application version and a missing core version each print as "?".
  EXPECT_EQ(aboutVersionLine(QString(), std::nullopt), QStringLiteral("Version ? · Core ?"));

  // In each case a missing client version shows "?". A missing path leaves nothing after the
  // separator, so the line ends in " · ".
  const struct {
    std::optional<std::string> version;
    std::optional<std::string> path;
    const char* line;
  } cases[] = {
      {"1.80.2", "/usr/bin/tailscale", "Tailscale 1.80.2 · /usr/bin/tailscale"},
      {std::nullopt, std::nullopt, "Tailscale ? · "},
      {std::nullopt, "/usr/bin/tailscale", "Tailscale ? · /usr/bin/tailscale"},
      {"1.80.2", std::nullopt, "Tailscale 1.80.2 · "},
  };
  for (const auto& c : cases) {
    bn::LocalState local;
    local.version = c.version;
    local.cli_path = c.path;
    EXPECT_EQ(aboutClientLine(local), QString::fromUtf8(c.line));
  }
}

class AboutSettingsTest : public ModelTest {
 protected:
  // The version line reads the application version, so it is fixed here and cleared afterwards so
  // that later tests do not see 2.3.4.
  void SetUp() override { QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4")); }
  void TearDown() override { QCoreApplication::setApplicationVersion(QString()); }
};

TEST_F(AboutSettingsTest, ClientLineAppearsWithTheFirstSnapshotAndFollowsIt) {
  AboutSettings pane(model());
  pane.show();
  auto* version = pane.findChild<QLabel*>(QStringLiteral("versionLine"));
  auto* client = pane.findChild<QLabel*>(QStringLiteral("clientLine"));
  // "0.1.0-test" is the core version the model fixture supplies.
  EXPECT_EQ(version->text(), QStringLiteral("Version 2.3.4 · Core 0.1.0-test"));
  // Before any snapshot arrives there is nothing to say about the client, so the line stays
  // hidden.
  EXPECT_FALSE(client->isVisible());

  bn::Snapshot snapshot = makeSnapshot({});
  snapshot.local.version = "1.80.2";
  snapshot.local.cli_path = "/usr/bin/tailscale";
  model().setSnapshot(snapshot);
  EXPECT_TRUE(client->isVisible());
  EXPECT_EQ(client->text(), QStringLiteral("Tailscale 1.80.2 · /usr/bin/tailscale"));
  // Plain text keeps a path or version from being read as rich-text markup.
  EXPECT_EQ(client->textFormat(), Qt::PlainText);

  // A later snapshot updates the same label in place.
  snapshot.local.version = "1.82.0";
  model().setSnapshot(snapshot);
  EXPECT_EQ(client->text(), QStringLiteral("Tailscale 1.82.0 · /usr/bin/tailscale"));
}

TEST_F(AboutSettingsTest, WithoutCoreTheCoreVersionIsUnknown) {
  // This model has no core, so the core half of the version line falls back to "?".
  auto model = makeModelWithoutCore("kaputt");
  {
    // The pane is built on *model and lives in an inner block, so it is destroyed before
    // model.reset() frees the model.
    AboutSettings pane(*model);
    EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("versionLine"))->text(),
              QStringLiteral("Version 2.3.4 · Core ?"));
    EXPECT_TRUE(pane.findChild<QLabel*>(QStringLiteral("clientLine"))->isHidden());
  }
  model.reset();
}

} // namespace
} // namespace tdw::app::testing
