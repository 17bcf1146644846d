// The tray icon drawn in code: its shapes, the dimmed form, the cache per
// flag and the redraw for a new palette.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "shell/tray_icon.h"
#include "support/model_fixture.h"
#include "tray/menu_bar_icon.h"

namespace tdw::app::testing {
namespace {

// The pixel under a point given in the icon's 18 × 18 coordinates.
QColor at(const QImage& image, double x, double y) {
  // Scales the point by the image's ratio and truncates it. At ratio 2, (14.6, 9.1) reads pixel
  // (29, 18).
  const double ratio = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

TEST(MenuBarIcon, RingDotAndClearCentreAtBothRatios) {
  const QColor ink(20, 40, 60);
  for (double ratio : {1.0, 2.0}) {
    const QImage image = menu_bar_icon::render(false, ink, ratio);
    // 18 × 18 logical pixels, so 36 × 36 at ratio 2.
    EXPECT_EQ(image.size(), QSize(18, 18) * ratio);
    struct Probe {
      const char* what;
      double x, y;
      bool inked;
    };
    const Probe probes[] = {
        {"ring, left", 2.2, 9.1, true},
        {"ring, top", 8.3, 3.0, true},
        {"ring, bottom", 8.3, 15.1, true},
        {"dot", 14.6, 9.1, true},
        {"centre", 8.3, 9.1, false},
        {"outside", 0.2, 0.2, false},
        {"opening above the dot", 15.0, 5.0, false},
    };
    // Inked probes must be nearly opaque and carry the ink's exact RGB. Blank probes must be fully
    // transparent.
    for (const Probe& p : probes) {
      const QColor pixel = at(image, p.x, p.y);
      if (p.inked) {
        EXPECT_GT(pixel.alpha(), 200) << p.what << " @" << ratio;
        EXPECT_EQ(pixel.rgb(), ink.rgb()) << p.what << " @" << ratio;
      } else {
        EXPECT_EQ(pixel.alpha(), 0) << p.what << " @" << ratio;
      }
    }
  }
  // Dimmed: the same shapes at 45 %.
  const QImage dimmed = menu_bar_icon::render(true, ink, 2.0);
  // 45 % of 255 is 114.75. The tolerance of 2 allows for rounding in the dimmed fill.
  EXPECT_NEAR(at(dimmed, 14.6, 9.1).alpha(), 115, 2);
  EXPECT_EQ(at(dimmed, 8.3, 9.1).alpha(), 0);
}

TEST(MenuBarIcon, OneImagePerFlagUntilThePaletteChanges) {
  const QPalette original = QApplication::palette();
  const QIcon normal = menu_bar_icon::image(false);
  // Equal cache keys show that a second call for the same flag returns the cached icon rather than
  // a new drawing.
  EXPECT_EQ(menu_bar_icon::image(false).cacheKey(), normal.cacheKey());
  EXPECT_NE(menu_bar_icon::image(true).cacheKey(), normal.cacheKey());
  EXPECT_EQ(menu_bar_icon::image(true).cacheKey(), menu_bar_icon::image(true).cacheKey());
  // Requesting 18 × 18 at ratio 2 yields a 36 × 36 device-pixel pixmap, so the icon supplies a
  // sharp form for high-density screens.
  const QPixmap sharp = normal.pixmap(QSize(18, 18), 2.0);
  EXPECT_EQ(sharp.size(), QSize(36, 36));
  EXPECT_EQ(normal.pixmap(QSize(18, 18), 1.0).size(), QSize(18, 18));

  QPalette dark = original;
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  // A new WindowText colour must make image() draw a new icon in that colour. The pixel at (14, 9)
  // lies on the dot.
  QApplication::setPalette(dark);
  const QIcon light_ink = menu_bar_icon::image(false);
  EXPECT_NE(light_ink.cacheKey(), normal.cacheKey());
  const QImage drawn = light_ink.pixmap(QSize(18, 18), 1.0).toImage();
  EXPECT_EQ(drawn.pixelColor(14, 9).rgb(), QColor(230, 230, 230).rgb());
  // EXPECT failures do not return, so the original palette is always restored for later tests.
  QApplication::setPalette(original);
}

class TrayIconTest : public ModelTest {};

TEST_F(TrayIconTest, DimsWithTheLocalErrorAndFollowsThePalette) {
  const QPalette original = QApplication::palette();
  TrayIcon tray(model(), TrayIconMenuActions{});
  const qint64 normal = tray.icon().cacheKey();
  EXPECT_EQ(normal, menu_bar_icon::image(false).cacheKey());

  bn::Snapshot snapshot = makeSnapshot({});
  // A local error in the snapshot switches the tray to the dimmed image.
  snapshot.local.error = "Tailscale läuft nicht";
  model().setSnapshot(snapshot);
  EXPECT_EQ(tray.icon().cacheKey(), menu_bar_icon::image(true).cacheKey());

  QPalette dark = original;
  dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
  QApplication::setPalette(dark);
  // Delivers the palette change to the tray before its icon is read.
  drainEvents();
  EXPECT_EQ(tray.icon().cacheKey(), menu_bar_icon::image(true).cacheKey());
  // Drawn at 45 %: the colour survives premultiplication within a step.
  EXPECT_NEAR(tray.icon().pixmap(QSize(18, 18), 1.0).toImage().pixelColor(14, 9).red(), 240, 2);
  // Restores the application palette, which is shared by every later test in the process.
  QApplication::setPalette(original);
}

} // namespace
} // namespace tdw::app::testing
