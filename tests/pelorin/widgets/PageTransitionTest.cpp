/*
 * Shows white content in a black container and tracks an entrance by the content's position and by
 * single grey pixels, where the black strip, the white page and the veil over both can be told
 * apart. A changed value starts an entrance that moves the content from its offset to 0 while the
 * veil fades. Tests set the animation's time by hand, then compare with values computed from the
 * same page curve. Content and value are set separately, so most tests change the value alone and
 * keep the same widget.
 */
#include "pelorin/widgets/PageTransition.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "support/AnimationClock.hpp"

#include <QMouseEvent>
#include <QTest>
#include <QVariantAnimation>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using pelorin::PageTransition;
namespace Motion = pelorin::Motion;

// White content that counts the presses it gets.
class Content : public QWidget {
public:
  Content() {
    setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
  }
  int presses = 0;

protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The grey a pixel of `under` (0 to 255) shows beneath a veil of the canvas at `opacity`.
int veiled(int under, double opacity) {
  // Opacity 0 returns `under` and opacity 1 the canvas. At 0.64, white keeps 255 × 0.36 = 91.8 and
  // the canvas adds 0.64 of its own grey.
  const double canvas = pelorin::Palette::canvas().redF() * 255;
  return int(std::lround(under * (1 - opacity) + canvas * opacity));
}

class PageTransitionTest : public ::testing::Test {
protected:
  static constexpr QSize size{200, 100};

  void SetUp() override {
    pelorin::ReduceMotion::setEnabled(false);
    // An entrance of 0.2 s that starts at opacity 0.36 and 12 pixels off; the times, shifts and
    // veils in the tests follow from these numbers.
    show(Motion::Page{0.2, 0.36, 12});
  }
  void TearDown() override { pelorin::ReduceMotion::setEnabled(false); }

  // Builds a fresh container, replacing any earlier one, and leaves it at rest with value 1. A
  // test must therefore set another value to start an entrance.
  void show(Motion::Page style) {
    transition = std::make_unique<PageTransition>(style);
    transition->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    transition->setPalette(palette);
    content = new Content;
    transition->setContent(content);
    transition->resize(size);
    transition->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(transition.get()));
    transition->setValue(1);
  }

  // Sets the running entrance to `milliseconds` after its start.
  void at(int milliseconds) {
    auto* animation = transition->findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    // The time is absolute, counted from the start of the entrance, and is not added to the
    // current one.
    animation->setCurrentTime(milliseconds);
  }

  int grey(int x) const { return qRed(transition->grab().toImage().pixel(x, size.height() / 2)); }

  AnimationClock clock;
  std::unique_ptr<PageTransition> transition;
  Content* content = nullptr;
};

TEST_F(PageTransitionTest, FirstShowIsNotAnimated) {
  EXPECT_DOUBLE_EQ(transition->progress(), 1);
  EXPECT_FALSE(transition->isMoving());
  EXPECT_EQ(content->geometry(), QRect(QPoint(0, 0), size));
  EXPECT_EQ(grey(0), 255);
  EXPECT_EQ(grey(199), 255);
}

TEST_F(PageTransitionTest, NewContentSlidesInFromTheRightUnderAFadingVeil) {
  transition->setValue(2);
  ASSERT_TRUE(transition->isMoving());
  // At the start: shifted 12 px right, under a veil of 1 − 0.36.
  EXPECT_EQ(content->x(), 12);
  // Column 11 is the last of the uncovered black strip and column 12 the first of the content; the
  // veil lies over both.
  EXPECT_NEAR(grey(11), veiled(0, 0.64), 1);
  EXPECT_NEAR(grey(12), veiled(255, 0.64), 1);
  EXPECT_NEAR(grey(199), veiled(255, 0.64), 1);

  // Half way in time, the page curve has done most of the move.
  at(100);
  const double progress = Motion::pageCurve().valueForProgress(0.5);
  EXPECT_NEAR(transition->progress(), progress, 1e-9);
  // Shift and veil shrink together with the progress: at 0.75 the shift would be 12 × 0.25 = 3
  // pixels and the veil 0.25 × 0.64 = 0.16.
  const int shift = int(std::lround(12 * (1 - progress)));
  EXPECT_EQ(content->x(), shift);
  EXPECT_NEAR(grey(shift - 1), veiled(0, (1 - progress) * 0.64), 1);
  EXPECT_NEAR(grey(shift), veiled(255, (1 - progress) * 0.64), 1);

  // At the end nothing is shifted or veiled.
  at(200);
  EXPECT_DOUBLE_EQ(transition->progress(), 1);
  EXPECT_FALSE(transition->isMoving());
  EXPECT_EQ(content->x(), 0);
  EXPECT_EQ(grey(0), 255);
  EXPECT_EQ(grey(100), 255);
}

TEST_F(PageTransitionTest, RightToLeftLayoutsEnterFromTheLeft) {
  transition->setLayoutDirection(Qt::RightToLeft);
  transition->setValue(2);
  // Mirrored, the 200 pixel wide content covers columns −12 to 187, so the black strip is at the
  // right, from 188 to 199.
  EXPECT_EQ(content->x(), -12);
  EXPECT_NEAR(grey(0), veiled(255, 0.64), 1);
  EXPECT_NEAR(grey(187), veiled(255, 0.64), 1);
  EXPECT_NEAR(grey(188), veiled(0, 0.64), 1);
  EXPECT_NEAR(grey(199), veiled(0, 0.64), 1);
}

TEST_F(PageTransitionTest, TheVeilLetsClicksThroughWhileMoving) {
  transition->setValue(2);
  at(50);
  ASSERT_TRUE(transition->isMoving());
  // The veil is drawn over the content but must be skipped when Qt looks for the widget under a
  // point, otherwise it would take the click below.
  EXPECT_EQ(transition->childAt(100, 50), content);
  QTest::mouseClick(transition->windowHandle(), Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_EQ(content->presses, 1);
}

TEST_F(PageTransitionTest, AChangeDuringAnEntranceContinuesFromWhereItStands) {
  transition->setValue(2);
  at(40);
  const double reached = transition->progress();
  // Makes sure the entrance is really part of the way, as at 0 or 1 the next checks could not tell
  // continuing from restarting.
  ASSERT_GT(reached, 0.3);
  ASSERT_LT(reached, 1);
  transition->setValue(3);
  // Starting again from 0 would make the content jump back to 12 pixels.
  EXPECT_DOUBLE_EQ(transition->progress(), reached);
  EXPECT_EQ(content->x(), int(std::lround(12 * (1 - reached))));
  at(200);
  EXPECT_DOUBLE_EQ(transition->progress(), 1);
  // The same value again starts nothing.
  transition->setValue(3);
  EXPECT_FALSE(transition->isMoving());
}

TEST_F(PageTransitionTest, ReducedMotionShowsTheNewContentAtOnce) {
  pelorin::ReduceMotion::setEnabled(true);
  transition->setValue(2);
  EXPECT_FALSE(transition->isMoving());
  EXPECT_EQ(content->x(), 0);
  EXPECT_EQ(grey(0), 255);
}

TEST_F(PageTransitionTest, FullInitialOpacityOnlySlidesAndNoOffsetOnlyFades) {
  show(Motion::Page{0.2, 1, 12});
  transition->setValue(2);
  EXPECT_EQ(content->x(), 12);
  // An initial opacity of 1 gives a veil of 1 − 1 = 0, so black and white must come through
  // exactly, without a tolerance.
  EXPECT_EQ(grey(11), 0);
  EXPECT_EQ(grey(12), 255);

  show(Motion::Page{0.14, 0.56, 0});
  transition->setValue(2);
  EXPECT_EQ(content->x(), 0);
  // The veil starts at 1 − 0.56 = 0.44, and without an offset it covers white from edge to edge.
  EXPECT_NEAR(grey(0), veiled(255, 0.44), 1);
  EXPECT_NEAR(grey(199), veiled(255, 0.44), 1);
}

TEST_F(PageTransitionTest, HiddenContainersChangeAtOnceAndOldContentGoes) {
  transition->hide();
  // The value is taken over while hidden, so after the next show() it is 3 that counts as the
  // change.
  transition->setValue(2);
  EXPECT_FALSE(transition->isMoving());

  transition->show();
  // QPointer turns null when the widget is destroyed, so it can be asked about the old content
  // after its deletion.
  QPointer<QWidget> old = content;
  content = new Content;
  transition->setContent(content);
  transition->setValue(3);
  EXPECT_TRUE(old->isHidden());
  EXPECT_EQ(content->x(), 12);
  // The old content is hidden at once but deleted through a posted event. No event loop runs here,
  // so the deletion has to be delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
}

} // namespace
