// The canvas on the offscreen platform with a recording session: frames
// copied into the framebuffer, the pointer with clamping and buttons, the
// wheel, the keyboard through real Qt key events, and releaseAll; the remote
// cursor's shape.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "support/model_fixture.h"
#include "viewer/fake_vnc_session.h"
#include "viewer/cursor_shape.h"
#include "viewer/vnc_canvas_view.h"

namespace tdw::app {
namespace {

using testing::FakeVncSession;
using Calls = std::vector<std::string>;

// A frame whose pixel (x, y) of the framebuffer is `colour(x, y)` (0xRRGGBB).
template <class Colour>
bn::FrameUpdate frame(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t fb_w,
                      std::uint32_t fb_h, Colour colour) {
  // Pixels are packed four bytes each, low byte first, with opaque alpha. For example 0x123456
  // becomes 0x56, 0x34, 0x12, 0xFF.
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t r = 0; r < h; ++r) {
    for (std::uint32_t c = 0; c < w; ++c) {
      const std::uint32_t rgb = colour(x + c, y + r);
      pixels.insert(pixels.end(), {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 0xFF});
    }
  }
  // The frame carries both its rectangle and the full framebuffer size, which the canvas may
  // resize to.
  return bn::FrameUpdate{x, y, w, h, fb_w, fb_h, bn::FramePixels(pixels)};
}

class CanvasTest : public ::testing::Test {
 protected:
  // The window owns the canvas through setCentralWidget. Focus and an active window are set so
  // QTest key events reach the canvas.
  CanvasTest() {
    window.setCentralWidget(canvas);
    canvas->setSession(session);
    window.show();
    canvas->setFocus();
    QApplication::setActiveWindow(&window);
  }
  // Returns the recorded session calls and empties the record, so each check sees only calls since
  // the last one.
  Calls take() { return std::exchange(session->calls, {}); }

  QMainWindow window;
  VncCanvasView* canvas = new VncCanvasView;
  // The fixture holds the only owning reference, so resetting it ends the session.
  std::shared_ptr<FakeVncSession> session = std::make_shared<FakeVncSession>(bn::VncConfig{});
};

TEST_F(CanvasTest, FramesLandPixelForPixelAndResizeTheFramebuffer) {
  // Each coordinate feeds a different channel, so a misplaced pixel shows up as a wrong colour.
  const auto gradient = [](std::uint32_t x, std::uint32_t y) { return (x * 7) << 16 | (y * 5) << 8 | (x ^ y); };
  ASSERT_TRUE(canvas->apply(frame(0, 0, 32, 24, 32, 24, gradient)));
  ASSERT_EQ(canvas->fbSize(), QSize(32, 24));
  // Overwrites only the 10×4 block at (5,6). Every other pixel must still hold the gradient.
  ASSERT_TRUE(canvas->apply(frame(5, 6, 10, 4, 32, 24, [](auto, auto) { return 0x123456u; })));
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 6 && y < 10;
      ASSERT_EQ(canvas->image().pixel(x, y), 0xFF000000u | (inside ? 0x123456u : gradient(x, y))) << x << "," << y;
    }
  }
  // A frame for another framebuffer size resizes first: black where not drawn.
  ASSERT_TRUE(canvas->apply(frame(0, 0, 2, 2, 40, 30, [](auto, auto) { return 0xFFFFFFu; })));
  // The new size comes from the frame's framebuffer fields. Everything outside its 2×2 block is
  // black, because the resize drops the old image.
  EXPECT_EQ(canvas->fbSize(), QSize(40, 30));
  EXPECT_EQ(canvas->image().pixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(canvas->image().pixel(39, 29), 0xFF000000u);
}

TEST_F(CanvasTest, FramesThatDoNotFitAreSkipped) {
  ASSERT_TRUE(canvas->resizeFramebuffer(16, 16));
  // 10+8 overruns the 16-pixel framebuffer, so nothing is drawn, yet apply still reports true.
  auto outside = frame(10, 10, 8, 8, 16, 16, [](auto, auto) { return 0xFFFFFFu; });
  ASSERT_TRUE(canvas->apply(outside));
  auto short_pixels = frame(0, 0, 4, 4, 16, 16, [](auto, auto) { return 0xFFFFFFu; });
  // One byte short of 4×4×4 = 64, so this frame is skipped as well.
  short_pixels.pixels = bn::FramePixels(short_pixels.pixels.bytes().first(4 * 4 * 4 - 1));
  ASSERT_TRUE(canvas->apply(short_pixels));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(canvas->image().pixel(x, y), 0xFF000000u);
}

TEST_F(CanvasTest, PointerIsClampedAndCarriesTheButtonMask) {
  // At magnification 2 the widget is 200×100, and widget point (21,41) maps to framebuffer
  // (10,20).
  ASSERT_TRUE(canvas->resizeFramebuffer(100, 50));
  canvas->setMagnification(2.0, true);
  ASSERT_EQ(canvas->size(), QSize(200, 100));
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(21, 41));
  QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(21, 41));
  QTest::mousePress(canvas, Qt::MiddleButton, {}, QPoint(21, 41));
  QTest::mouseRelease(canvas, Qt::RightButton, {}, QPoint(21, 41));
  QTest::mousePress(canvas, Qt::BackButton, {}, QPoint(21, 41));
  QTest::mouseRelease(canvas, Qt::MiddleButton, {}, QPoint(21, 41));
  // A drag that leaves the canvas stays on the framebuffer's edge.
  QMouseEvent drag(QEvent::MouseMove, QPointF(-30, 500), QPointF(-30, 500), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(canvas, &drag);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(199, 99));
  // The mask adds 1 for left, 4 for right and 2 for middle: left gives 1, right 5, middle 7,
  // releasing right 3. The back button leaves it at 3, and releasing middle gives 1. The drag to
  // (-30,500) clamps to (0,49), and the release at (199,99) maps to (99,49) with mask 0.
  EXPECT_EQ(take(), (Calls{"pointer 10 20 1", "pointer 10 20 5", "pointer 10 20 7", "pointer 10 20 3",
                           "pointer 10 20 3", "pointer 10 20 1", "pointer 0 49 1", "pointer 99 49 0"}));
  EXPECT_TRUE(canvas->hasFocus());
}

TEST_F(CanvasTest, WheelAccumulatesPixelsAndSendsLinesAtOnce) {
  ASSERT_TRUE(canvas->resizeFramebuffer(100, 100));
  // Sends one wheel event at (10,10) carrying both pixel and angle deltas. The phase tells
  // trackpad updates from the end of a gesture.
  const auto wheel = [this](QPoint pixels, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixels, angle, Qt::NoButton, {}, phase, false);
    QApplication::sendEvent(canvas, &event);
  };
  wheel({0, 10}, {0, 10}, Qt::ScrollUpdate);
  wheel({0, 10}, {0, 10}, Qt::ScrollUpdate);
  EXPECT_TRUE(take().empty());
  wheel({0, 10}, {0, 10}, Qt::ScrollUpdate); // 30 points: one step, 6 carry over
  wheel({0, 20}, {0, 20}, Qt::ScrollUpdate); // 26: one more, 2 carry over
  EXPECT_EQ(take(), (Calls{"scroll 10 10 1 v", "scroll 10 10 1 v"}));
  wheel({0, 20}, {0, 20}, Qt::ScrollEnd); // 22: nothing, and the end forgets the rest
  wheel({0, 10}, {0, 10}, Qt::ScrollUpdate);
  EXPECT_TRUE(take().empty());
  // A delta of -360 is three lines downward and 240 horizontally is two, each sent in a single
  // call.
  wheel({}, {0, -360}); // a wheel: three lines at once; the trackpad's rest is dropped
  wheel({}, {240, 0});
  EXPECT_EQ(take(), (Calls{"scroll 10 10 -3 v", "scroll 10 10 2 h"}));
}

// Precise input carries remainders across calls. In the second case -25 gives one step with -1
// left, and -1-23 = -24 gives another with nothing left. Coarse input sends whole steps and keeps
// the fraction: 0.5, then 1.0 for one step, then -2.5 for -2 with -0.5 left.
TEST(WheelAccumulator, StepsAndRemainders) {
  const struct {
    std::vector<double> deltas;
    bool precise;
    std::vector<std::int32_t> steps;
    double rest;
  } cases[] = {
      {{10, 10, 10}, true, {0, 0, 1}, 6},
      {{-25, -23}, true, {-1, -1}, 0},
      {{3}, false, {3}, 0},
      {{0.5, 0.5, -2.5}, false, {0, 1, -2}, -0.5},
  };
  for (const auto& c : cases) {
    WheelAccumulator accumulator;
    std::vector<std::int32_t> steps;
    for (double d : c.deltas) steps.push_back(accumulator.add(d, 0, c.precise, false).vertical);
    EXPECT_EQ(steps, c.steps);
    EXPECT_DOUBLE_EQ(accumulator.pendingY(), c.rest);
  }
}

// Both actions live on the window, so they would fire if the canvas let the keys become shortcuts.
TEST_F(CanvasTest, KeysGoToTheRemoteSideNotToShortcutsOrFocusChanges) {
  int fired = 0;
  auto* shortcut = new QAction(&window);
  shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  QObject::connect(shortcut, &QAction::triggered, [&fired] { ++fired; });
  window.addAction(shortcut);
  auto* local = new QAction(&window);
  local->setShortcut(QKeySequence(Qt::META | Qt::Key_W));
  QObject::connect(local, &QAction::triggered, [&fired] { fired += 100; });
  window.addAction(local);

  QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_Tab);
  QTest::keyClick(canvas, Qt::Key_F5);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(canvas->hasFocus());
  // Each modifier goes down before its key and comes up after it. Tab and F5 are sent too, instead
  // of moving focus or being used locally.
  EXPECT_EQ(take(), (Calls{"key 0xFFE3 down", "key 0x63 down", "key 0x63 up", "key 0xFFE3 up", "key 0xFF09 down",
                           "key 0xFF09 up", "key 0xFFC2 down", "key 0xFFC2 up"}));
  // A local shortcut acts here; only the Super key itself went out (as Control).
  QTest::keyClick(canvas, Qt::Key_W, Qt::MetaModifier);
  EXPECT_EQ(fired, 100);
  EXPECT_EQ(take(), (Calls{"key 0xFFE3 down", "key 0xFFE3 up"}));
}

TEST_F(CanvasTest, NothingIsSentWithoutALiveSessionAndReleaseAllFreesEverything) {
  ASSERT_TRUE(canvas->resizeFramebuffer(10, 10));
  // A press without a release leaves the key and the right button held, so releaseAll has
  // something to free.
  QTest::keyPress(canvas, Qt::Key_A, {}, -1);
  QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(3, 4));
  EXPECT_EQ(take(), (Calls{"key 0x61 down", "pointer 3 4 4"}));
  canvas->releaseAll();
  // The held key is released first, then a fixed set of modifiers whether they were held or not.
  // The pointer ends at (0,0) with no buttons, not at the last position (3,4).
  EXPECT_EQ(take(), (Calls{"key 0x61 up", "key 0xFFE1 up", "key 0xFFE2 up", "key 0xFFE3 up", "key 0xFFE4 up",
                           "key 0xFFE9 up", "key 0xFFEB up", "key 0xFFEC up", "pointer 0 0 0"}));
  EXPECT_EQ(canvas->buttons(), 0);

  auto weak = std::weak_ptr<FakeVncSession>(session);
  session.reset(); // the session is gone: the canvas does not keep it
  QTest::keyClick(canvas, Qt::Key_B);
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(1, 1));
  // Expired means the canvas held no owning reference to the session.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(canvas->buttons(), 1); // the mask changes even without a session
}

TEST_F(CanvasTest, RepaintsOnlyTheChangedRectangleScaled) {
  ASSERT_TRUE(canvas->resizeFramebuffer(200, 100));
  // At half size the 20×10 frame at (40,20) covers widget rect (20,10,10,5).
  canvas->setMagnification(0.5, false);
  QApplication::processEvents();
  struct PaintSpy : QObject {
    QRegion region;
    // Collects every paint region the canvas receives but never consumes the event, so painting
    // still happens.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } spy;
  canvas->installEventFilter(&spy);
  ASSERT_TRUE(canvas->apply(frame(40, 20, 20, 10, 200, 100, [](auto, auto) { return 0xFF0000u; })));
  QApplication::processEvents();
  canvas->removeEventFilter(&spy);
  ASSERT_FALSE(spy.region.isEmpty());
  EXPECT_TRUE(spy.region.boundingRect().contains(QRect(20, 10, 10, 5)));
  // The width limit leaves room for rounding at the edges but rules out repainting the whole
  // 100-pixel-wide widget.
  EXPECT_LE(spy.region.boundingRect().width(), 14);
  const QImage shown = canvas->grab().toImage();
  // (25,12) lies in the scaled red block. (5,5) is outside it and still black.
  EXPECT_EQ(shown.pixel(25, 12), 0xFFFF0000u);
  EXPECT_EQ(shown.pixel(5, 5), 0xFF000000u);
}

// image is the size the shape is built at, and shown is its size after scaling. An empty image
// means the shape must be null.
struct CursorCase {
  const char* name;
  std::uint32_t width, height, hotspot_x, hotspot_y;
  std::size_t bytes;
  double scale;
  QSize image, shown;
  QPoint shown_hotspot;
};

TEST(CursorShape, ReducesLargeCursorsAndShowsNoneForBadImages) {
  // Large cursors are halved to fit 512, with the hotspot halved too: (1000,500) becomes
  // (500,250). Magnification never takes the shown size past 512, and scale 0.5 shows 256 with the
  // hotspot at 2. Widths over 1024, fewer bytes than width×height×4 (63 < 64) and zero sizes give
  // a null image.
  const CursorCase cases[] = {
      {"small, as it is", 16, 8, 3, 2, 16 * 8 * 4, 1.0, {16, 8}, {16, 8}, {3, 2}},
      {"small, magnified", 16, 8, 3, 2, 16 * 8 * 4, 2.0, {16, 8}, {32, 16}, {6, 4}},
      {"large, reduced to 512", 1024, 512, 1000, 500, 1024 * 512 * 4, 1.0, {512, 256}, {512, 256}, {500, 250}},
      {"large, never magnified past 512", 1024, 1024, 8, 8, 1024 * 1024 * 4, 3.0, {512, 512}, {512, 512}, {4, 4}},
      {"large, shown smaller", 1024, 1024, 8, 8, 1024 * 1024 * 4, 0.5, {512, 512}, {256, 256}, {2, 2}},
      {"wider than 1024", 1025, 1, 0, 0, 1025 * 4, 1.0, {}, {}, {}},
      {"too few bytes", 4, 4, 0, 0, 63, 1.0, {}, {}, {}},
      {"no pixels", 0, 0, 0, 0, 0, 1.0, {}, {}, {}},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shape =
        shapeCursor(bn::event::Cursor{c.width, c.height, c.hotspot_x, c.hotspot_y, std::vector<std::uint8_t>(c.bytes, 0x80)},
                    c.scale);
    // A shape is always returned, even for bad input. Only its image is null then.
    ASSERT_TRUE(shape);
    if (c.image.isEmpty()) {
      EXPECT_TRUE(shape->image.isNull());
      continue;
    }
    EXPECT_EQ(shape->image.size(), c.image);
    EXPECT_EQ(shape->shown.size(), c.shown);
    EXPECT_EQ(shape->shown_hotspot, c.shown_hotspot);
    // Made at one scale, shown at another.
    EXPECT_EQ(rescaled(*shape, 1.0)->shown.size(), c.image);
  }
}

} // namespace
} // namespace tdw::app
