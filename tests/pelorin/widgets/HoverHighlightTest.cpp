/*
 * Drives a hover highlight with synthetic enter and leave events and judges it by the pixels it
 * lights on a black parent. Most tests turn reduced motion on, so the highlight reaches its end
 * state at once and can be grabbed straight after the event. The fade test leaves it off and moves
 * the animation by hand. The last test uses a highlight without an attached widget, where the
 * caller passes the painter and the rectangle.
 */
#include "pelorin/widgets/HoverHighlight.hpp"

#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "support/AnimationClock.hpp"

#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using pelorin::HoverHighlight;

// A black parent holding one transparent 40 × 20 item at (30, 30).
class HoverHighlightTest : public ::testing::Test {
protected:
  void SetUp() override {
    pelorin::ReduceMotion::setEnabled(false);
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    parent.setPalette(palette);
    parent.resize(100, 100);
    item = new QWidget(&parent);
    item->setGeometry(30, 30, 40, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }
  void TearDown() override { pelorin::ReduceMotion::setEnabled(false); }

  void enter() {
    // The positions are local, in the window and on the screen; (5, 5) in an item at (30, 30) is
    // (35, 35) in the parent. sendEvent delivers at once, so the real pointer is not needed.
    QEnterEvent event(QPointF(5, 5), QPointF(35, 35), QPointF(35, 35));
    QCoreApplication::sendEvent(item, &event);
  }
  void leave() {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(item, &event);
  }

  // The rectangle of lit pixels and the brightest grey in it.
  std::pair<QRect, int> lit() {
    const QImage image = parent.grab().toImage();
    QRect bounds;
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const int grey = qRed(image.pixel(x, y));
        if (grey > 0) {
          bounds |= QRect(x, y, 1, 1);
          brightest = std::max(brightest, grey);
        }
      }
    }
    return {bounds, brightest};
  }

  AnimationClock clock;
  QWidget parent;
  QWidget* item = nullptr;
};

TEST_F(HoverHighlightTest, WithoutInsetTheHighlightHasTheItemsBounds) {
  pelorin::ReduceMotion::setEnabled(true);
  HoverHighlight::attach(item, 0);
  EXPECT_EQ(lit().first, QRect());
  enter();
  const auto [bounds, brightest] = lit();
  EXPECT_EQ(bounds, QRect(30, 30, 40, 20));
  // White at 7 % over black.
  EXPECT_NEAR(brightest, 18, 1);
  leave();
  EXPECT_EQ(lit().first, QRect());
}

TEST_F(HoverHighlightTest, AnInsetGrowsTheHighlightOnEverySide) {
  pelorin::ReduceMotion::setEnabled(true);
  HoverHighlight::attach(item, 4);
  enter();
  // 4 pixels on each side: 30 − 4 = 26 for the origin, 40 + 8 = 48 wide and 20 + 8 = 28 high.
  EXPECT_EQ(lit().first, QRect(26, 26, 48, 28));
  // Rounded corners: the very corner pixel stays dark, the middle of each edge is lit.
  const QImage image = parent.grab().toImage();
  EXPECT_EQ(qRed(image.pixel(26, 26)), 0);
  EXPECT_GT(qRed(image.pixel(26, 40)), 0);
  EXPECT_GT(qRed(image.pixel(50, 26)), 0);
}

TEST_F(HoverHighlightTest, FadesInAndOutWithAnEaseOutOfATenthOfASecond) {
  HoverHighlight* highlight = HoverHighlight::attach(item, 0);
  auto* fade = highlight->findChild<QVariantAnimation*>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 120);

  enter();
  EXPECT_TRUE(highlight->hovering());
  // Entering starts the fade but must not jump: the level is still 0 until the animation's time
  // moves.
  EXPECT_DOUBLE_EQ(highlight->level(), 0);
  // 60 of 120 ms is half the time, so the level must equal the easing curve at 0.5 and not 0.5
  // itself.
  fade->setCurrentTime(60);
  EXPECT_NEAR(highlight->level(), pelorin::Motion::easeOut().valueForProgress(0.5), 1e-9);
  EXPECT_NEAR(lit().second, 18 * highlight->level(), 1.5);
  fade->setCurrentTime(120);
  EXPECT_DOUBLE_EQ(highlight->level(), 1);

  leave();
  EXPECT_FALSE(highlight->hovering());
  // The fade-out has its own run from 0 to 120 ms, so its end is again at 120.
  fade->setCurrentTime(120);
  EXPECT_DOUBLE_EQ(highlight->level(), 0);
  EXPECT_EQ(lit().first, QRect());
}

TEST_F(HoverHighlightTest, FollowsTheItemAndHidesWithIt) {
  pelorin::ReduceMotion::setEnabled(true);
  HoverHighlight::attach(item, 2);
  enter();
  item->move(10, 60);
  // The moved item at (10, 60) with an inset of 2 gives (8, 58) and 44 × 24, so the highlight must
  // follow without a new enter event.
  EXPECT_EQ(lit().first, QRect(8, 58, 44, 24));
  item->hide();
  EXPECT_EQ(lit().first, QRect());
}

TEST_F(HoverHighlightTest, PaintsForViewsThatDrawTheirOwnItems) {
  pelorin::ReduceMotion::setEnabled(true);
  HoverHighlight highlight(2);
  EXPECT_EQ(highlight.bounds(QRectF(10, 10, 20, 20)), QRectF(8, 8, 24, 24));
  QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    highlight.paint(painter, QRectF(10, 10, 20, 20));
  }
  // Painting without hover leaves the pixel black, so a view may call paint() for items that are
  // not hovered.
  EXPECT_EQ(qRed(image.pixel(20, 20)), 0);
  highlight.setHovering(true);
  {
    QPainter painter(&image);
    highlight.paint(painter, QRectF(10, 10, 20, 20));
  }
  EXPECT_NEAR(qRed(image.pixel(20, 20)), 18, 1);
  // Column 8 is the first of the grown bounds and column 7 lies just outside. Row 20 is far from
  // the rounded corners, which would be dark.
  EXPECT_NEAR(qRed(image.pixel(8, 20)), 18, 1);
  EXPECT_EQ(qRed(image.pixel(7, 20)), 0);
}

} // namespace
