// The wrapping row: measuring and placing by the rule, and as a layout.

#include <gtest/gtest.h>

#include <QWidget>

#include "device/flow_row.h"

namespace tdw::app {
namespace {

// Checks flowMeasure and flowPlace, which lay items of given sizes into lines with a spacing, and
// the FlowRow layout built on them. As the cases trace it, each item takes its width plus the
// spacing on its line, and an item starts a new line when its width would pass the available
// width. A line is as tall as its tallest item, and lines are separated by the spacing. The
// measured width is the widest line, capped at the available width; with no width, everything goes
// on one line. boxes makes count items of one size.
std::vector<QSizeF> boxes(int count, double w, double h) { return std::vector<QSizeF>(count, QSizeF(w, h)); }

TEST(FlowMeasure, FollowsTheRuleWithItsTrailingSpacing) {
  struct Case {
    const char* what;
    std::vector<QSizeF> sizes;
    std::optional<double> width;
    QSizeF expected;
  };
  // With spacing 6, three 50-wide items reach 56 and then 112, and the third would end at 162 >
  // 120, so it wraps: width 112, height 20 + 6 + 20 = 46. Two 57-wide items end at exactly 120, so
  // they stay on one line, and their 126 with the trailing spacing is capped at 120.
  const Case cases[] = {
      {"nothing", {}, 100.0, {0, 0}},
      {"three 50x20 in 120", boxes(3, 50, 20), 120.0, {112, 46}},
      {"two 40-wide in one line count the spacing after each", boxes(2, 40, 10), 200.0, {92, 10}},
      {"no width: one line", boxes(4, 50, 20), std::nullopt, {224, 20}},
      {"an item ending exactly at the edge stays", boxes(2, 57, 10), 120.0, {120, 10}},
      {"a too wide item keeps a line to itself", {{30, 10}, {200, 12}, {30, 10}}, 100.0, {100, 44}},
      {"a line is as tall as its tallest item", {{30, 10}, {30, 25}, {80, 5}}, 100.0, {86, 36}},
  };
  for (const Case& c : cases) EXPECT_EQ(flowMeasure(c.sizes, c.width, 6), c.expected) << c.what;
}

TEST(FlowPlace, PutsItemsOnTheMeasuredLines) {
  // The second item starts at 50 + 6 = 56 and the second line at 20 + 6 = 26. In the next case,
  // the 80-wide item wraps and starts at 20 + 25 + 6 = 51.
  EXPECT_EQ(flowPlace(boxes(3, 50, 20), QRectF(0, 0, 112, 46), 6),
            (std::vector<QPointF>{{0, 0}, {56, 0}, {0, 26}}));
  // Relative to the bounds' corner; shorter items keep their top edge.
  EXPECT_EQ(flowPlace({{30, 10}, {30, 25}, {80, 5}}, QRectF(10, 20, 100, 50), 6),
            (std::vector<QPointF>{{10, 20}, {46, 20}, {10, 51}}));
  EXPECT_TRUE(flowPlace({}, QRectF(0, 0, 10, 10), 6).empty());
}

TEST(FlowRowLayout, WrapsChildWidgetsToTheWidthItIsGiven) {
  QWidget host;
  auto* flow = new FlowRow(6, &host);
  std::vector<QWidget*> chips;
  for (int i = 0; i < 3; ++i) {
    auto* chip = new QWidget;
    chip->setFixedSize(50, 20);
    flow->addWidget(chip);
    chips.push_back(chip);
  }
  EXPECT_TRUE(flow->hasHeightForWidth());
  EXPECT_EQ(flow->heightForWidth(120), 46);
  EXPECT_EQ(flow->sizeHint(), QSize(168, 20));
  flow->setGeometry(QRect(0, 0, 120, 46));
  EXPECT_EQ(chips[0]->geometry(), QRect(0, 0, 50, 20));
  EXPECT_EQ(chips[1]->geometry(), QRect(56, 0, 50, 20));
  EXPECT_EQ(chips[2]->geometry(), QRect(0, 26, 50, 20));
}

} // namespace
} // namespace tdw::app
