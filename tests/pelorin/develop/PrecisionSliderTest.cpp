#include "pelorin/develop/PrecisionSlider.hpp"

#include "support/WindowInput.hpp"

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

using pelorin::Adjustment;
using pelorin::PrecisionSlider;

// A slider 212 pt wide, so its track runs from x = 6 to 206 (200 pt) and a quarter of it is
// 50 pt; its middle line is y = 12.
class PrecisionSliderTest : public ::testing::Test {
protected:
  void SetUp() override {
    slider = new PrecisionSlider(&window);
    slider->setGeometry(10, 10, 212, 24);
    other = new QLineEdit(&window);
    other->setGeometry(10, 60, 100, 24);
    slider->setCommit([this](double value) { commits.push_back(value); });
    ASSERT_TRUE(window.open());
  }

  void show(Adjustment parameter, double value) {
    slider->setParameter(parameter);
    slider->setValue(value);
  }

  // The point of the track at `fraction` of its width, on the middle line.
  static QPoint at(double fraction) { return {6 + int(fraction * 200), 12}; }

  support::TestWindow window;
  PrecisionSlider* slider = nullptr;
  QLineEdit* other = nullptr;
  std::vector<double> commits;
};

TEST_F(PrecisionSliderTest, PressAwayFromTheKnobJumpsButAFinePressDoesNot) {
  show(Adjustment::contrast, -1);
  support::press(slider, at(0.5));
  EXPECT_EQ(commits, std::vector<double>{0});
  EXPECT_EQ(slider->value(), 0);
  EXPECT_TRUE(slider->isDragging());
  support::release(slider, at(0.5));
  EXPECT_FALSE(slider->isDragging());

  // Alt or Shift held at the press: no jump, and the drag that starts is fine.
  for (const auto fine : {Qt::AltModifier, Qt::ShiftModifier}) {
    commits.clear();
    show(Adjustment::contrast, -1);
    support::press(slider, at(0.5), fine);
    EXPECT_TRUE(commits.empty());
    EXPECT_TRUE(slider->isDragging());
    support::move(slider, at(0.75));
    EXPECT_EQ(commits, std::vector<double>{-0.95});
    support::release(slider, at(0.75));
  }
}

TEST_F(PrecisionSliderTest, PressOnTheKnobGrabsItWithoutJumping) {
  show(Adjustment::contrast, 0.3); // the knob's centre is at x = 136
  support::press(slider, {141, 12});
  EXPECT_TRUE(commits.empty());
  EXPECT_TRUE(slider->isDragging());
  support::release(slider, {141, 12});
}

TEST_F(PrecisionSliderTest, QuarterTrackDragMovesHalfTheRangeOrATwentiethWhenFine) {
  struct Case {
    Qt::KeyboardModifiers modifiers;
    double reached;
  };
  for (const Case& drag :
       {Case{{}, 0.5}, Case{Qt::AltModifier, 0.05}, Case{Qt::ShiftModifier, 0.05}}) {
    commits.clear();
    show(Adjustment::contrast, 0);
    support::press(slider, at(0.5), drag.modifiers);
    support::move(slider, at(0.625));
    support::move(slider, at(0.75));
    // Every step of the drag is committed; fine mode stays for the whole drag.
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_DOUBLE_EQ(commits.back(), drag.reached);
    support::release(slider, at(0.75));
    EXPECT_FALSE(slider->isDragging());
  }
}

TEST_F(PrecisionSliderTest, DoubleClickResetsWithOneCommitAndStartsNoDrag) {
  show(Adjustment::exposure, 1.5); // the knob's centre is at x = 136
  support::doubleClick(slider, {136, 12});
  EXPECT_EQ(commits, std::vector<double>{0});
  EXPECT_FALSE(slider->isDragging());

  // Moving before the second release drags nothing.
  commits.clear();
  show(Adjustment::exposure, 1.5);
  support::doublePress(slider, {136, 12});
  EXPECT_FALSE(slider->isDragging());
  support::move(slider, at(0.9));
  support::release(slider, at(0.9));
  EXPECT_EQ(commits, std::vector<double>{0});

  commits.clear();
  show(Adjustment::exposure, 0);
  support::doubleClick(slider, at(0.5));
  EXPECT_TRUE(commits.empty());
  EXPECT_FALSE(slider->isDragging());
}

TEST_F(PrecisionSliderTest, OnlyTheLeftButtonActsAndADisabledSliderIgnoresPresses) {
  show(Adjustment::contrast, -1);
  support::press(slider, at(0.5), {}, Qt::RightButton);
  support::move(slider, at(0.9));
  support::release(slider, at(0.9), {}, Qt::RightButton);
  support::doubleClick(slider, at(0.5), {}, Qt::RightButton);
  support::click(slider, at(0.5), {}, Qt::MiddleButton);
  EXPECT_TRUE(commits.empty());
  EXPECT_EQ(slider->value(), -1);

  slider->setEnabled(false);
  support::press(slider, at(0.5));
  support::release(slider, at(0.5));
  EXPECT_TRUE(commits.empty());
  EXPECT_FALSE(slider->isDragging());
}

TEST_F(PrecisionSliderTest, APressTakesTheFocusFromTheWindowButNeverKeepsIt) {
  show(Adjustment::contrast, 0);
  other->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(other->hasFocus());
  support::click(slider, at(0.5));
  EXPECT_EQ(window.focusWidget(), nullptr);
  EXPECT_FALSE(slider->hasFocus());
}

TEST_F(PrecisionSliderTest, ArrowKeysStepAFocusedSliderAndReturnGivesTheFocusUp) {
  show(Adjustment::angle, 0);
  slider->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(slider->hasFocus());
  support::key(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), 0.1);
  support::key(slider, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(slider->value(), 1.1);
  support::key(slider, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(slider->value(), 1.09);
  support::key(slider, Qt::Key_Left, Qt::ControlModifier); // left to the default handling
  EXPECT_EQ(commits, (std::vector<double>{0.1, 1.1, 1.09}));

  support::key(slider, Qt::Key_Return);
  EXPECT_FALSE(slider->hasFocus());
  EXPECT_EQ(window.focusWidget(), nullptr);

  // At the end of the range a step changes nothing and commits nothing.
  commits.clear();
  show(Adjustment::angle, 45);
  slider->setFocus(Qt::TabFocusReason);
  support::key(slider, Qt::Key_Up);
  EXPECT_TRUE(commits.empty());
  support::key(slider, Qt::Key_Escape);
  EXPECT_FALSE(slider->hasFocus());
}

TEST_F(PrecisionSliderTest, TakesTheFocusByTabOnly) {
  EXPECT_EQ(slider->focusPolicy(), Qt::TabFocus);
}

TEST_F(PrecisionSliderTest, AccessibilityReadsTheValueTextAndStepsLikeTheKeys) {
  show(Adjustment::exposure, 1.25);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Slider);
  EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("1.25 EV"));
  ASSERT_NE(accessible->actionInterface(), nullptr);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(commits, (std::vector<double>{1.35, 1.25, 1.15}));
  ASSERT_NE(accessible->valueInterface(), nullptr);
  EXPECT_EQ(accessible->valueInterface()->minimumStepSize().toDouble(), 0.1);
  accessible->valueInterface()->setCurrentValue(9.0);
  EXPECT_EQ(slider->value(), 5);

  commits.clear();
  slider->setEnabled(false);
  EXPECT_FALSE(slider->step(1));
  EXPECT_TRUE(commits.empty());
}

// Picture checks: the slider painted over a dark background at one device pixel per point.
class PrecisionSliderPicture : public ::testing::Test {
protected:
  QImage paint(Adjustment parameter, double value, bool hovering = false, int pixelRatio = 1) {
    PrecisionSlider slider;
    slider.resize(212, 24);
    slider.setParameter(parameter);
    slider.setValue(value);
    slider.setHovering(hovering);
    QImage image(212 * pixelRatio, 24 * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(QColor(30, 30, 32));
    slider.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
  }

  // Pixels brighter than a grey of 170 in a box, away from the track's own rows.
  static int brightPixelsAround(const QImage& image, int x) {
    int bright = 0;
    for (int row = 0; row < image.height(); ++row) {
      if (row >= 10 && row <= 14) {
        continue;
      }
      for (int column = x - 10; column <= x + 10; ++column) {
        bright += qGray(image.pixel(column, row)) > 170;
      }
    }
    return bright;
  }
};

TEST_F(PrecisionSliderPicture, ZeroTickAndTheSpanFromZeroToTheValue) {
  const QImage image = paint(Adjustment::contrast, 0.5); // zero at x = 106, knob at x = 156
  // The tick: a 1 pt column 8 pt high through the middle line, above and below the track.
  EXPECT_GT(qGray(image.pixel(106, 9)), 170);
  EXPECT_GT(qGray(image.pixel(106, 15)), 170);
  EXPECT_LT(qGray(image.pixel(106, 6)), 60);
  EXPECT_LT(qGray(image.pixel(104, 9)), 60);
  EXPECT_LT(qGray(image.pixel(108, 9)), 60);
  // The span between zero and the knob is light; the rest of the track is a dimmer grey.
  EXPECT_GT(qGray(image.pixel(130, 12)), 200);
  EXPECT_LT(qGray(image.pixel(60, 12)), 120);
  EXPECT_GT(qGray(image.pixel(60, 12)), 80);
  // With two device pixels per point the tick is two sharp device columns centred on zero.
  const QImage sharp = paint(Adjustment::contrast, 0.5, false, 2);
  EXPECT_GT(qGray(sharp.pixel(211, 18)), 170);
  EXPECT_GT(qGray(sharp.pixel(212, 18)), 170);
  EXPECT_LT(qGray(sharp.pixel(210, 18)), 60);
  EXPECT_LT(qGray(sharp.pixel(213, 18)), 60);
  // Unsigned parameters have their zero at the left end.
  const QImage unsignedImage = paint(Adjustment::vignette, 0.5);
  EXPECT_GT(qGray(unsignedImage.pixel(6, 9)), 170);
  EXPECT_GT(qGray(unsignedImage.pixel(60, 12)), 200);
}

TEST_F(PrecisionSliderPicture, TemperatureAndTintTracksRunBetweenTheirColours) {
  const QImage warmth = paint(Adjustment::warmth, 0);
  const QRgb cool = warmth.pixel(8, 12);
  const QRgb warm = warmth.pixel(204, 12);
  EXPECT_GT(qBlue(cool), qRed(cool) + 100);
  EXPECT_GT(qRed(warm), qBlue(warm) + 100);
  EXPECT_GT(qGreen(warm), qBlue(warm) + 100);

  const QImage tint = paint(Adjustment::tint, 0);
  const QRgb green = tint.pixel(8, 12);
  const QRgb magenta = tint.pixel(204, 12);
  EXPECT_GT(qGreen(green), qRed(green) + 60);
  EXPECT_GT(qGreen(green), qBlue(green) + 60);
  EXPECT_GT(qRed(magenta), qGreen(magenta) + 60);
  EXPECT_GT(qBlue(magenta), qGreen(magenta) + 60);
}

TEST_F(PrecisionSliderPicture, HoveredKnobIsLargerAndTheTrackBrighter) {
  const QImage plain = paint(Adjustment::contrast, 0.5);
  const QImage hovered = paint(Adjustment::contrast, 0.5, true);
  EXPECT_GT(brightPixelsAround(hovered, 156), brightPixelsAround(plain, 156) * 5 / 4);
  EXPECT_GT(qGray(hovered.pixel(60, 12)), qGray(plain.pixel(60, 12)) + 10);
  // The knob is ringed in a dark stroke and centred on the value.
  EXPECT_GT(qGray(plain.pixel(156, 12)), 220);
  EXPECT_LT(qGray(plain.pixel(156, 7)), 60);
}

} // namespace
