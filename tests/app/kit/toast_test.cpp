// The toast: three lines at most, and one toast shown alike in every
// window that carries the overlay, replaced by id and cleared together.

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "kit/style.h"
#include "kit/toast_overlay.h"
#include "kit/toast_view.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::drainEvents;

TEST(ToastLines, AMessageLongerThanThreeLinesIsCutAtTheEndOfTheThird) {
  const QFont font = style::font(style::TextStyle::Callout);
  const QFontMetrics metrics(font);
  // The width fits three words plus 2 pixels of slack, so each line holds at most three "wort".
  const int width = metrics.horizontalAdvance(QStringLiteral("wort wort wort")) + 2;
  const QString word = QStringLiteral("wort ");

  // Three words fit on one line. Nine fill exactly three lines with no ellipsis. Twenty would need
  // seven lines, so the third ends in "…", and every line still fits the width.
  EXPECT_EQ(toastLines(word.repeated(3).trimmed(), font, width).size(), 1);
  const QStringList three = toastLines(word.repeated(9).trimmed(), font, width);
  ASSERT_EQ(three.size(), 3);
  EXPECT_FALSE(three.last().endsWith(QStringLiteral("…")));

  const QStringList cut = toastLines(word.repeated(20).trimmed(), font, width);
  ASSERT_EQ(cut.size(), 3);
  EXPECT_TRUE(cut.last().endsWith(QStringLiteral("…")));
  for (const QString& line : cut) EXPECT_LE(metrics.horizontalAdvance(line), width);
}

TEST(ToastLines, LineBreaksInTheMessageStartNewLines) {
  const QFont font = style::font(style::TextStyle::Callout);
  EXPECT_EQ(toastLines("eins\nzwei", font, 400), (QStringList{"eins", "zwei"}));
  // An empty message yields no lines at all.
  EXPECT_TRUE(toastLines("", font, 400).isEmpty());
}

// Two shown 500×300 windows, each able to carry its own overlay on the same model.
class ToastOverlayTest : public testing::ModelTest {
 protected:
  ToastOverlayTest() {
    for (QWidget* window : {&main_, &menu_}) {
      window->resize(500, 300);
      window->show();
    }
  }
  QWidget main_;
  QWidget menu_;
};

TEST_F(ToastOverlayTest, OneToastInBothWindowsReplacedByIdAndClearedTogether) {
  ToastOverlay* in_main = ToastOverlay::install(model(), main_);
  ToastOverlay* in_menu = ToastOverlay::install(model(), menu_);
  EXPECT_EQ(in_main->currentView(), nullptr);

  model().showToast("IP kopiert", false);
  ASSERT_NE(in_main->currentView(), nullptr);
  ASSERT_NE(in_menu->currentView(), nullptr);
  // Identity is the toast's id, not its text, so both overlays must show the same id.
  const QUuid first = model().toast()->id;
  EXPECT_EQ(in_main->currentView()->toast().id, first);
  EXPECT_EQ(in_menu->currentView()->toast().id, first);
  ToastView* old_view = in_main->currentView();

  // The same text again is a new toast: it replaces the view.
  model().showToast("IP kopiert", false);
  EXPECT_NE(in_main->currentView(), old_view);
  EXPECT_EQ(in_main->currentView()->toast().id, model().toast()->id);
  EXPECT_NE(model().toast()->id, first);

  // Stopping the timer and sending its timeout by hand clears the toast at once. The empty braces
  // fill QTimer's private-signal argument.
  model().toastTimerForTest().stop();
  emit model().toastTimerForTest().timeout({});
  EXPECT_EQ(in_main->currentView(), nullptr);
  // A single timeout clears the view in both windows.
  EXPECT_EQ(in_menu->currentView(), nullptr);
}

TEST_F(ToastOverlayTest, SitsAtTheBottomCentreWithinTheSideMargins) {
  ToastOverlay* overlay = ToastOverlay::install(model(), main_);
  // An error toast of 400 characters must be cut to three lines.
  model().showToast(std::string(400, 'x'), true);
  ToastView* view = overlay->currentView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->toast().is_error);
  EXPECT_LE(view->lines().size(), 3);
  main_.resize(420, 300); // ends any animation and places the toast at rest
  // The view's width includes a shadow margin on each side. Only the capsule inside them must fit
  // between the side margins.
  const int capsule_width = view->width() - 2 * ToastView::kShadowMargin;
  EXPECT_LE(capsule_width, 420 - 2 * ToastOverlay::kSideMargin);
  // The view is centred horizontally on 210, half of 420, to within a pixel.
  EXPECT_NEAR(view->x() + view->width() / 2.0, 210.0, 1.0);
  // The capsule's bottom, without its shadow, sits kBottomMargin above the window's bottom edge.
  EXPECT_EQ(view->y() + view->height() - ToastView::kShadowMargin, 300 - ToastOverlay::kBottomMargin);
}

TEST_F(ToastOverlayTest, AToastStillSetWhenAWindowOpensIsShownThere) {
  model().showToast("Tags gesetzt", false);
  QWidget late;
  late.resize(300, 200);
  // Installing the overlay after the toast was set must still pick that toast up.
  ToastOverlay* overlay = ToastOverlay::install(model(), late);
  ASSERT_NE(overlay->currentView(), nullptr);
  EXPECT_EQ(overlay->currentView()->toast().message, "Tags gesetzt");
}

} // namespace
} // namespace tdw::app
