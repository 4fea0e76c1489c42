// The colour-mixer band picker and the tone graph on real widgets: the swatches' titles and
// colours, clicks that write the band through the binding and ring the chosen swatch, and the
// tone graph's curve and dots read back from its pixels.

#include "pelorin/develop/BandPicker.hpp"

#include "pelorin/develop/ToneGraph.hpp"
#include "pelorin/kit/Palette.hpp"
#include "support/WindowInput.hpp"

#include <QAbstractButton>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using Band = ostrel::ColorMixer::Band;

TEST(BandPickerTest, EachBandHasItsTitleAndColour) {
  const struct {
    Band band;
    const char* title;
    QColor colour;
  } cases[] = {
      {Band::red, "红", pelorin::Palette::red()},
      {Band::orange, "橙", pelorin::Palette::orange()},
      {Band::yellow, "黄", pelorin::Palette::yellow()},
      {Band::green, "绿", pelorin::Palette::green()},
      {Band::cyan, "青", pelorin::Palette::cyan()},
      {Band::blue, "蓝", pelorin::Palette::blue()},
      {Band::purple, "紫", pelorin::Palette::purple()},
      // Not a named colour: hue 300°, saturation 0.85, brightness 1.
      {Band::magenta, "洋红", QColor(255, 38, 255)},
  };
  pelorin::BandPicker picker;
  for (const auto& each : cases) {
    SCOPED_TRACE(each.title);
    const pelorin::BandSwatch swatch = pelorin::BandPicker::swatch(each.band);
    EXPECT_EQ(swatch.title, QString::fromUtf8(each.title));
    EXPECT_EQ(swatch.colour.rgb(), each.colour.rgb());
    QAbstractButton* button = picker.button(each.band);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), swatch.title);
    EXPECT_EQ(button->accessibleName(), swatch.title);
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
  }
}

TEST(BandPickerTest, AClickChoosesTheBandThroughTheBinding) {
  support::TestWindow window(QSize(260, 40));
  auto* picker = new pelorin::BandPicker(&window);
  picker->setGeometry(8, 4, 244, 30);
  Band band = Band::red;
  int writes = 0;
  picker->setBand({[&] { return band; },
                   [&](const Band& chosen) {
                     band = chosen;
                     ++writes;
                   }});
  ASSERT_TRUE(window.open());
  EXPECT_TRUE(picker->button(Band::red)->isChecked());
  // The whole swatch rectangle takes the click, not only the circle.
  QAbstractButton* cyan = picker->button(Band::cyan);
  EXPECT_GE(cyan->height(), pelorin::BandPicker::swatchHeight);
  support::click(cyan, QPoint(1, 1));
  EXPECT_EQ(band, Band::cyan);
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(cyan->isChecked());
  EXPECT_FALSE(picker->button(Band::red)->isChecked());
  // Clicking the chosen band again writes nothing and keeps it chosen.
  support::click(cyan, cyan->rect().center());
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(cyan->isChecked());
  // The owner changes the band elsewhere: the picker shows it after a refresh.
  band = Band::magenta;
  picker->refresh();
  EXPECT_TRUE(picker->button(Band::magenta)->isChecked());
  EXPECT_FALSE(cyan->isChecked());

  // The chosen swatch is ringed: a light pixel just inside the padded circle, where the others
  // show the canvas.
  QImage picture(picker->size(), QImage::Format_ARGB32);
  picture.fill(Qt::black);
  picker->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  const auto ringAt = [&](Band which) {
    QAbstractButton* button = picker->button(which);
    const QPoint centre = button->geometry().center();
    // Between the colour's circle (radius 7) and the padded circle's edge (radius 10).
    return qGreen(picture.pixel(centre.x(), centre.y() - 9));
  };
  EXPECT_GT(ringAt(Band::magenta), 150);
  EXPECT_LT(ringAt(Band::green), 100);
}

// The graph of `points` in a 212 × 112 point widget: a 200 × 100 graph inside 6 points of padding.
QImage graphOf(std::vector<double> points) {
  pelorin::ToneGraph graph;
  graph.resize(212, 112);
  graph.setPoints(std::move(points));
  QImage image(graph.size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  graph.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST(ToneGraphTest, AnUneditedCurveIsTheDiagonalWithDotsAtTheQuarters) {
  pelorin::ToneGraph graph;
  EXPECT_EQ(graph.sizeHint().height(), 112);
  EXPECT_EQ(graph.height(), 112);
  const QImage picture = graphOf({0, 0.25, 0.5, 0.75, 1});
  const int primary = pelorin::Palette::primary().green();
  // The dots at the quarter points, with their 3-point radius.
  for (const QPoint dot : {QPoint(56, 81), QPoint(106, 56), QPoint(156, 31)}) {
    EXPECT_NEAR(qGreen(picture.pixel(dot)), primary, 3) << dot.x();
    EXPECT_NEAR(qGreen(picture.pixel(dot + QPoint(1, 0))), primary, 3) << dot.x();
  }
  // The line between them, and nothing bright off it.
  EXPECT_GT(qGreen(picture.pixel(131, 43)), 150);
  EXPECT_LT(qGreen(picture.pixel(131, 70)), 60);
  // No dots on the end points: left of the curve's start lies only the dark well.
  EXPECT_LT(qGreen(picture.pixel(4, 106)), 60);
  EXPECT_LT(qGreen(picture.pixel(208, 6)), 60);
}

TEST(ToneGraphTest, ALightsValueOfOneLiftsTheFourthPoint) {
  // 0.75 + 0.12: the fourth dot at 0.87 of the height from the bottom.
  const QImage picture = graphOf({0, 0.25, 0.5, 0.87, 1});
  const int primary = pelorin::Palette::primary().green();
  EXPECT_NEAR(qGreen(picture.pixel(156, 6 + 13)), primary, 3);
  EXPECT_LT(qGreen(picture.pixel(156, 31)), 100);
}

} // namespace
