// The graduated-mask overlay on a real widget: its tint and boundary line read back from the
// pixels for a top mask with a wide feather and a right mask, and drags with real mouse input
// that write the rounded boundary through the binding, only when it changes; and the overlay
// on the develop screen, over the picture while the mask is shown.

#include "pelorin/develop/GradientOverlay.hpp"

#include "pelorin/develop/DevelopCanvas.hpp"
#include "pelorin/develop/DevelopHarness.hpp"
#include "pelorin/develop/DevelopInspector.hpp"
#include "pelorin/kit/Palette.hpp"
#include "support/WindowInput.hpp"

#include <QImage>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using ostrel::LocalGradient;
using Direction = ostrel::LocalGradient::Direction;
using develop::maskOf;

// The overlay drawn alone over opaque black, at one device pixel per point.
QImage drawn(const LocalGradient& mask, QSize size) {
  pelorin::GradientOverlay overlay;
  overlay.resize(size);
  overlay.setMask(mask);
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::black);
  overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The red component of the system red at `share` of 42 % over black.
int tint(double share) {
  return static_cast<int>(std::lround(pelorin::Palette::red().red() * 0.42 * share));
}

TEST(GradientOverlayTest, ATopMaskIsTintedDownToItsBandAndFadesAcrossIt) {
  // Boundary 0, feather 0.4: half-width 0.2, full tint to 30 %, clear from 70 %, line at 50 %.
  const QImage picture = drawn(maskOf(Direction::top, 0, 0.4), QSize(200, 200));
  const struct {
    int row;
    double share;
  } rows[] = {{0, 1}, {40, 1}, {59, 1}, {80, 0.5}, {120, 0.5}, {141, 0}, {199, 0}};
  for (const auto& each : rows) {
    SCOPED_TRACE(each.row);
    const QRgb pixel = picture.pixel(50, each.row);
    if (each.row == 80 || each.row == 120) {
      // Inside the band: between full and clear, darker towards the bottom.
      EXPECT_GT(qRed(pixel), tint(0.1));
      EXPECT_LT(qRed(pixel), tint(0.9));
      continue;
    }
    EXPECT_NEAR(qRed(pixel), tint(each.share), 2);
    EXPECT_EQ(qBlue(pixel), each.share > 0 ? qBlue(pixel) : 0);
  }
  EXPECT_GT(qRed(picture.pixel(50, 80)), qRed(picture.pixel(50, 120)));
  // The white line across the whole width at 50 %, one point high.
  for (const int column : {0, 100, 199}) {
    EXPECT_GT(qGreen(picture.pixel(column, 100)), 200) << column;
  }
  EXPECT_LT(qGreen(picture.pixel(100, 97)), 40);
  EXPECT_LT(qGreen(picture.pixel(100, 103)), 40);
}

TEST(GradientOverlayTest, ARightMaskIsTintedRightOfItsLine) {
  const QImage picture = drawn(maskOf(Direction::right, 0.5, 0), QSize(200, 100));
  // The line at 75 % of the width, as high as the view.
  for (const int row : {0, 50, 99}) {
    EXPECT_GT(qGreen(picture.pixel(150, row)), 200) << row;
  }
  EXPECT_NEAR(qRed(picture.pixel(180, 50)), tint(1), 2);
  EXPECT_NEAR(qRed(picture.pixel(155, 50)), tint(1), 2);
  EXPECT_EQ(qRed(picture.pixel(100, 50)), 0);
  EXPECT_EQ(qRed(picture.pixel(145, 50)), 0);
}

TEST(GradientOverlayTest, GeometryFollowsBoundaryAndFeather) {
  EXPECT_DOUBLE_EQ(pelorin::GradientOverlay::centre(maskOf(Direction::top, 0.5, 0)), 0.75);
  EXPECT_DOUBLE_EQ(pelorin::GradientOverlay::centre(maskOf(Direction::left, -1, 0)), 0);
  EXPECT_DOUBLE_EQ(pelorin::GradientOverlay::halfWidth(maskOf(Direction::top, 0, 0.4)), 0.2);
  // A feather of 0 keeps a sliver of band, so the gradient's ends never meet.
  EXPECT_DOUBLE_EQ(pelorin::GradientOverlay::halfWidth(maskOf(Direction::top, 0, 0)), 0.000005);
  // A feather of 0 draws a sharp edge: full tint one row above the line, clear one row below.
  const QImage sharp = drawn(maskOf(Direction::bottom, 0, 0), QSize(100, 100));
  EXPECT_EQ(qRed(sharp.pixel(50, 46)), 0);
  EXPECT_NEAR(qRed(sharp.pixel(50, 54)), tint(1), 2);
}

// An overlay in a window, bound to a plain value that counts its writes.
struct Dragged {
  explicit Dragged(Direction direction) : window(QSize(300, 200)) {
    overlay = new pelorin::GradientOverlay(&window);
    overlay->setGeometry(50, 50, 200, 100);
    overlay->setMask(maskOf(direction, 0, 0.2));
    overlay->setBoundary(pelorin::Binding<double>{[this] { return value; },
                                                  [this](const double& written) {
                                                    value = written;
                                                    writes.push_back(written);
                                                  }});
  }

  support::TestWindow window;
  pelorin::GradientOverlay* overlay;
  double value = 0;
  std::vector<double> writes;
};

TEST(GradientOverlayTest, DraggingAboveOrBelowTheViewGivesTheEnds) {
  for (const Direction direction : {Direction::top, Direction::bottom}) {
    SCOPED_TRACE(int(direction));
    Dragged d(direction);
    ASSERT_TRUE(d.window.open());
    support::press(d.overlay, QPoint(100, 50));
    // Under the drag distance: nothing.
    support::move(d.overlay, QPoint(100, 51));
    EXPECT_TRUE(d.writes.empty());
    support::move(d.overlay, QPoint(100, 75));
    EXPECT_DOUBLE_EQ(d.value, 0.5);
    support::move(d.overlay, QPoint(100, -40));
    EXPECT_DOUBLE_EQ(d.value, -1);
    support::move(d.overlay, QPoint(100, 170));
    EXPECT_DOUBLE_EQ(d.value, 1);
    // A move that rounds to the same boundary writes nothing.
    support::move(d.overlay, QPoint(100, 190));
    support::release(d.overlay, QPoint(100, 190));
    EXPECT_EQ(d.writes, (std::vector<double>{0.5, -1, 1}));
  }
}

TEST(GradientOverlayTest, HorizontalMasksFollowThePointersPlaceAcross) {
  Dragged d(Direction::right);
  ASSERT_TRUE(d.window.open());
  support::press(d.overlay, QPoint(100, 50));
  // 2t − 1 for t = 133 / 200, rounded to 0.001.
  support::move(d.overlay, QPoint(133, 80));
  EXPECT_DOUBLE_EQ(d.value, 0.33);
  support::move(d.overlay, QPoint(-30, 80));
  EXPECT_DOUBLE_EQ(d.value, -1);
  support::release(d.overlay, QPoint(-30, 80));
  // Another press and a click without moving: no write.
  support::click(d.overlay, QPoint(150, 50));
  EXPECT_EQ(d.writes.size(), 2U);
}

} // namespace

namespace {

using develop::Harness;
using develop::waitUntil;
using namespace std::chrono_literals;

std::vector<ostrel::Photo> twoJpegs(const std::filesystem::path& folder) {
  return {develop::rampJpeg(folder, 1), develop::rampJpeg(folder, 2)};
}

TEST(GradientOverlayTest, TheDevelopScreenLaysItOverThePictureWhileTheMaskIsShown) {
  Harness d(twoJpegs, QSize(1000, 700));
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.rendered());
  pelorin::GradientOverlay* overlay = d.view->maskOverlay();
  pelorin::DevelopCanvas* canvas = d.view->canvas();
  // Wanted, but the mask section is collapsed: not shown.
  d.view->setShowMask(true);
  Harness::settle();
  EXPECT_FALSE(overlay->isVisible());
  d.view->inspector()->toggle(pelorin::AdjustmentGroup::mask);
  Harness::settle();
  ASSERT_TRUE(overlay->isVisible());
  const QRectF fitted = canvas->fittedRect();
  EXPECT_NEAR(overlay->geometry().left(), fitted.left(), 1);
  EXPECT_NEAR(overlay->geometry().top(), fitted.top(), 1);
  EXPECT_NEAR(overlay->width(), fitted.width(), 1);
  EXPECT_NEAR(overlay->height(), fitted.height(), 1);

  // A drag is an edit of the photo's mask boundary; the overlay then draws the new boundary.
  const int h = overlay->height();
  support::press(overlay, QPoint(50, h / 2));
  support::move(overlay, QPoint(50, h / 4));
  support::release(overlay, QPoint(50, h / 4));
  EXPECT_NEAR(d.current().recipe.adjustments().mask().boundary, -0.5, 0.01);
  d.h.clock->advance(1s);
  ASSERT_TRUE(d.rendered());
  EXPECT_EQ(overlay->mask(), d.current().recipe.adjustments().mask());

  // Hidden while the original is shown, and back after.
  d.w().setOriginal(true);
  Harness::settle();
  EXPECT_FALSE(overlay->isVisible());
  d.w().setOriginal(false);
  d.h.clock->advance(1s);
  ASSERT_TRUE(d.rendered());
  EXPECT_TRUE(overlay->isVisible());

  // A double click passes through to the canvas: 100 %, with the overlay over the whole
  // picture in the scroll view.
  support::doubleClick(overlay, QPoint(60, 60));
  EXPECT_TRUE(d.w().actualPixels());
  d.h.clock->advance(1s);
  ASSERT_TRUE(d.rendered());
  EXPECT_TRUE(canvas->isFull());
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->size(), QSize(600, 400));
  d.w().setActualPixels(false);

  // Another photo turns the mask off.
  QSignalSpy turnedOff(d.view, &pelorin::DevelopView::showMaskChanged);
  harness::click(d.w(), 1);
  Harness::settle();
  EXPECT_FALSE(d.view->showMask());
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_EQ(turnedOff.count(), 1);
}

} // namespace
