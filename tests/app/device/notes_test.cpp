// The notes tab: alias and group (empty means absent), notes, web links.

#include <gtest/gtest.h>

#include <QTest>

#include "device/meta_draft.h"
#include "device/notes_tab.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;

TEST(Notes, AliasAndGroupAreAbsentOnlyWhenEmpty) {
  MetaDraft draft(bn::DeviceMeta{});
  bn::Device d = makeDevice("hs/1", "box-17");
  NotesTab tab(d, draft);
  tab.show();
  // The alias placeholder is the device's current name.
  EXPECT_EQ(tab.aliasField()->placeholderText(), "box-17");
  EXPECT_TRUE(tab.groupField()->placeholderText().startsWith("z. B. "));

  QTest::keyClicks(tab.aliasField(), "  ");
  // Two spaces are kept as an alias, not trimmed to absent.
  EXPECT_EQ(draft.value().alias, std::optional<std::string>("  "));
  tab.aliasField()->selectAll();
  QTest::keyClick(tab.aliasField(), Qt::Key_Backspace);
  EXPECT_EQ(draft.value().alias, std::nullopt);

  QTest::keyClicks(tab.groupField(), "Praxis");
  EXPECT_EQ(draft.value().group, std::optional<std::string>("Praxis"));
  tab.groupField()->selectAll();
  QTest::keyClick(tab.groupField(), Qt::Key_Delete);
  EXPECT_EQ(draft.value().group, std::nullopt);
}

TEST(Notes, NotesAreNeverAbsentAndOtherFieldsPassThrough) {
  bn::DeviceMeta meta;
  meta.notes = "alt";
  meta.favorite = true;
  meta.ssh_port = 2222;
  MetaDraft draft(meta);
  NotesTab tab(makeDevice("hs/1", "box"), draft);
  EXPECT_EQ(tab.notesField()->toPlainText(), "alt");
  tab.notesField()->clear();
  EXPECT_EQ(draft.value().notes, "");
  EXPECT_TRUE(draft.value().favorite);
  EXPECT_EQ(draft.value().ssh_port, 2222);
}

TEST(Notes, LinksAreAddedAtTheEndAndRemovedByPosition) {
  MetaDraft draft(bn::DeviceMeta{});
  NotesTab tab(makeDevice("hs/1", "box"), draft);
  tab.show();
  EXPECT_TRUE(tab.linkRows().empty());

  for (int i = 0; i < 3; ++i) tab.addLinkButton()->click();
  ASSERT_EQ(tab.linkRows().size(), 3u);
  EXPECT_EQ(tab.linkRows()[0].title->text(), "");
  EXPECT_EQ(tab.linkRows()[0].title->placeholderText(), "Titel");
  EXPECT_EQ(tab.linkRows()[0].url->text(), "http://{host}");
  EXPECT_EQ(tab.linkRows()[0].remove->toolTip(), "Link entfernen");

  const char* titles[] = {"eins", "zwei", "drei"};
  for (int i = 0; i < 3; ++i) QTest::keyClicks(tab.linkRows()[static_cast<std::size_t>(i)].title, titles[i]);
  // Typed after the template, so the URL becomes the template plus ":8080".
  QTest::keyClicks(tab.linkRows()[1].url, ":8080");
  EXPECT_EQ(draft.value().web_links[1], (bn::WebLink{"zwei", "http://{host}:8080"}));

  tab.linkRows()[0].remove->click();
  // Rows are checked only after pending events ran, as the removal's rebuild completes then.
  drainEvents();
  ASSERT_EQ(draft.value().web_links.size(), 2u);
  EXPECT_EQ(draft.value().web_links[0].title, "zwei");
  EXPECT_EQ(draft.value().web_links[1].title, "drei");
  ASSERT_EQ(tab.linkRows().size(), 2u);
  // The rows left shift up, so the former second row is now first.
  EXPECT_EQ(tab.linkRows()[0].title->text(), "zwei");
}

} // namespace
} // namespace tdw::app
