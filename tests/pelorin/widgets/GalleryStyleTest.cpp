/*
 * Checks the shared canvas colour and fonts by value, and measures digit widths with real font
 * metrics. The fonts must come back as references to one lasting object, and digits must be
 * equally wide so that a changing count keeps its width.
 */
#include "pelorin/widgets/GalleryStyle.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {

namespace GalleryStyle = pelorin::GalleryStyle;

TEST(GalleryStyleTest, CanvasIsAnOpaqueGreyOfWhiteLevelATenth) {
  const QColor canvas = GalleryStyle::canvas();
  EXPECT_EQ(canvas, canvas.toRgb()); // already an RGB colour
  // The tolerance leaves room for 8-bit rounding: 0.1 × 255 is 25.5, and 26 / 255 is about
  // 0.10196.
  EXPECT_NEAR(canvas.redF(), 0.1, 0.002);
  EXPECT_EQ(canvas.red(), canvas.green());
  EXPECT_EQ(canvas.green(), canvas.blue());
  EXPECT_EQ(canvas.alpha(), 255);
}

TEST(GalleryStyleTest, FontsHaveTheirSizesAndWeightsAndAreMadeOnce) {
  EXPECT_EQ(GalleryStyle::metadata().pixelSize(), 11);
  EXPECT_EQ(GalleryStyle::metadata().weight(), QFont::Normal);
  EXPECT_EQ(GalleryStyle::sectionTitle().pixelSize(), 16);
  EXPECT_EQ(GalleryStyle::sectionTitle().weight(), QFont::DemiBold);
  EXPECT_EQ(GalleryStyle::viewTitle().pixelSize(), 20);
  EXPECT_EQ(GalleryStyle::viewTitle().weight(), QFont::DemiBold);
  // Compares addresses, not values: a font built anew on each call would fail here.
  EXPECT_EQ(&GalleryStyle::metadata(), &GalleryStyle::metadata());
  EXPECT_EQ(&GalleryStyle::viewTitle(), &GalleryStyle::viewTitle());
}

TEST(GalleryStyleTest, MetadataDigitsShareOneWidth) {
  const QFontMetricsF metrics(GalleryStyle::metadata());
  const qreal one = metrics.horizontalAdvance(QStringLiteral("1"));
  for (const QString digit : {"0", "2", "3", "4", "5", "6", "7", "8", "9"}) {
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digit), one) << digit.toStdString();
  }
  EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("1111 张照片")),
                   metrics.horizontalAdvance(QStringLiteral("8888 张照片")));
}

} // namespace
