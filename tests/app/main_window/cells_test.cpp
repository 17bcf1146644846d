// The name and status cells: the subtitle, the Taildrop hint, the status
// text with its colour and tooltip.

#include <gtest/gtest.h>

#include <QDateTime>

#include "kit/style.h"
#include "main_window/name_cell.h"
#include "main_window/status_cell.h"
#include "model/colors.h"
#include "model/fmt.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::makeDevice;
using testing::makeServerState;
using testing::makeSnapshot;

class NameCell : public testing::ModelTest {};

// With alias "box" the subtitle stays empty, while "Mein Rechner" brings in "box". An empty group
// counts as none. The server's name "Büro" is added only when two servers exist.
TEST_F(NameCell, SubtitleJoinsGivenNameGroupAndServerWhenThereAreSeveral) {
  struct Case {
    std::string alias_name;
    std::optional<std::string> group;
    int servers;
    const char* subtitle;
  };
  const Case cases[] = {
      {"box", std::nullopt, 1, ""},
      {"Mein Rechner", std::nullopt, 1, "box"},
      {"Mein Rechner", "Keller", 1, "box · Keller"},
      {"box", "", 1, ""},
      {"box", std::nullopt, 2, "Büro"},
      {"Mein Rechner", "Keller", 2, "box · Keller · Büro"},
  };
  for (const Case& c : cases) {
    bn::Device d = makeDevice("hs/1", "box");
    d.name = c.alias_name;
    d.meta.group = c.group;
    bn::Snapshot snapshot = makeSnapshot({d});
    snapshot.servers = {makeServerState("hs", "Büro")};
    // The second server only raises the server count; the device stays on "hs".
    if (c.servers == 2) snapshot.servers.push_back(makeServerState("lab", "Labor"));
    model().setSnapshot(snapshot);
    EXPECT_EQ(nameCellSubtitle(model(), d), QString::fromUtf8(c.subtitle)) << c.alias_name;
  }
}

TEST_F(NameCell, TheTaildropHintOnlyForOnlineDevicesOtherThanThisComputer) {
  bn::Device d = makeDevice("hs/1", "box");
  // Online devices other than this computer get the Taildrop hint.
  EXPECT_EQ(nameCellToolTip(d), "Datei hierher ziehen, um sie per Taildrop zu senden");
  d.is_self = true;
  EXPECT_TRUE(nameCellToolTip(d).isEmpty());
  d = makeDevice("hs/1", "box", false);
  EXPECT_TRUE(nameCellToolTip(d).isEmpty());
}

TEST(NameLine, TheMarkForThisComputerGivesWayBeforeTheNameIsCutAway) {
  struct Case {
    int room, name_width, mark_width;
    NameLineRoom share;
  };
  // The cases fit one rule. The mark stays whole while the room minus its width leaves at least
  // the smaller of the name's width and keep. Otherwise the name takes the whole room. At 150,
  // 150−90 leaves 60, which is at least 60, so {60, 90}. At 100, 10 is less than 30, so {100, 0}.
  const int keep = 60;
  const Case cases[] = {
      {300, 100, 90, {210, 90}}, // both whole
      {150, 100, 90, {60, 90}},  // the name is cut down to what it keeps
      {130, 30, 90, {40, 90}},   // a short name keeps all of itself
      {100, 30, 90, {100, 0}},   // no room for the whole mark: the name takes it all
      {100, 100, 90, {100, 0}},
      {0, 100, 90, {0, 0}},
  };
  for (const Case& c : cases) {
    const NameLineRoom share = nameLineRoom(c.room, c.name_width, c.mark_width, keep);
    EXPECT_EQ(share.name, c.share.name) << c.room << " " << c.name_width;
    EXPECT_EQ(share.mark, c.share.mark) << c.room << " " << c.name_width;
  }
}

TEST_F(NameCell, TheDotAndTheIconKeepTheirOwnTooltips) {
  NameCellDelegate delegate(model());
  bn::Device d = makeDevice("hs/1", "box");
  // The OS holds markup, so the icon's tooltip must be style::plainToolTip of it, not the raw
  // string.
  d.os = "<b>plan9</b>";
  const QRect cell(0, 0, 300, NameCellDelegate::rowHeight());
  const NameCellGeometry g = nameCellGeometry(cell);
  EXPECT_EQ(delegate.toolTipAt(d, cell, g.dot.center()), "Online");
  EXPECT_EQ(delegate.toolTipAt(d, cell, g.icon.center()), style::plainToolTip("<b>plan9</b>"));
  EXPECT_EQ(delegate.toolTipAt(d, cell, g.text.center()), nameCellToolTip(d));
  // The dot, the icon and the text follow one another left to right without overlapping.
  EXPECT_LT(g.dot.right(), g.icon.left());
  EXPECT_LT(g.icon.right(), g.text.left());
}

TEST(StatusCell, TextColourAndTooltipByCase) {
  const QPalette palette;
  // Ages are measured from the current clock, so the seen times are offsets from now.
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  struct Case {
    bool self;
    bool online;
    std::optional<std::int64_t> seen;
    QString text;
    QColor color;
  };
  // This computer always reads "Dieser Computer", coloured by online. Offline 30 seconds ago reads
  // "gerade eben". No last_seen gives "–". Two hours ago uses fmt::ago.
  const Case cases[] = {
      {true, true, now - 5, "Dieser Computer", colors::online(palette)},
      {true, false, std::nullopt, "Dieser Computer", style::secondary(palette)},
      {false, true, now - 5, "Online", colors::online(palette)},
      {false, false, now - 30, "gerade eben", style::secondary(palette)},
      {false, false, std::nullopt, "–", style::secondary(palette)},
      {false, false, now - 7200, fmt::ago(now - 7200), style::secondary(palette)},
  };
  for (const Case& c : cases) {
    bn::Device d = makeDevice("hs/1", "box", c.online);
    d.is_self = c.self;
    d.last_seen = c.seen;
    const StatusCellLook look = statusCellLook(d, palette);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.color, c.color) << c.text.toStdString();
    // The tooltip is the full date and time of last_seen, or empty when it is unknown.
    EXPECT_EQ(look.toolTip, c.seen ? fmt::dateTime(*c.seen) : QString()) << c.text.toStdString();
  }
}

} // namespace
} // namespace tdw::app
