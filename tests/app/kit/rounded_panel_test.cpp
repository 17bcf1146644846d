// The kit's rounded panel: the fill inside, the corners left alone, the
// edge on the border, and colours of palette roles that follow a change of
// palette.

#include <gtest/gtest.h>

#include <QImage>

#include "kit/rounded_panel.h"

namespace tdw::app::testing {
namespace {

QImage picture(RoundedPanel& panel) {
  QImage image(panel.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(RoundedPanel, FillsInsideKeepsTheCornersDrawsTheEdgeAndFollowsThePalette) {
  RoundedPanel panel(8);
  panel.resize(60, 40);
  panel.setFill(QPalette::Base);
  panel.setEdge(QColor(0, 0, 255));
  QPalette palette = panel.palette();
  palette.setColor(QPalette::Base, QColor(10, 200, 30));
  panel.setPalette(palette);

  QImage image = picture(panel);
  EXPECT_EQ(image.pixelColor(30, 20), QColor(10, 200, 30));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "a rounded corner";
  EXPECT_EQ(image.pixelColor(30, 0), QColor(0, 0, 255)) << "the edge lies inside the top border";

  palette.setColor(QPalette::Base, QColor(200, 10, 30));
  panel.setPalette(palette);
  image = picture(panel);
  EXPECT_EQ(image.pixelColor(30, 20), QColor(200, 10, 30));
}

} // namespace
} // namespace tdw::app::testing
