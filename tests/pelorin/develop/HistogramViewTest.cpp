// The develop histogram on a real widget, grabbed into an image on the offscreen platform: the
// well and its grid alone when there is nothing to draw, the peak 3 points below the top and a
// quarter of the peak at half the usable height, the screen blend of overlapping channels, and
// the rounded corners.

#include "pelorin/develop/HistogramView.hpp"

#include "support/WindowInput.hpp"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Bins = pelorin::HistogramView::Bins;

// A view of `size` points in a window of its own, at one device pixel per point.
struct Shown {
  explicit Shown(QSize size) : window(size + QSize(40, 40)) {
    view = new pelorin::HistogramView(&window);
    view->setGeometry(QRect(QPoint(20, 20), size));
  }
  QImage grab() { return view->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

  support::TestWindow window;
  pelorin::HistogramView* view;
};

// 8-bit gamma-encoded component of the screen blend of `over` (0…1 each) onto `under`.
int screened(double under, std::initializer_list<double> over) {
  double keep = 1 - under;
  for (const double layer : over) {
    keep *= 1 - layer;
  }
  return static_cast<int>(std::lround((1 - keep) * 255));
}

const double grey = 0.095;
const double redFill = 0.56;

Bins flatChannel(int count, int first, int last, int channels = 1) {
  Bins bins(static_cast<std::size_t>(channels), std::vector<int>(256, 0));
  for (auto& channel : bins) {
    for (int k = first; k <= last; ++k) {
      channel[static_cast<std::size_t>(k)] = count;
    }
  }
  return bins;
}

TEST(HistogramViewTest, WithoutAnythingToDrawOnlyTheWellAndItsGridShow) {
  Shown empty(QSize(255, 103));
  const QImage well = empty.grab();
  // The background, and the grid: a third down (white 10 %) and a quarter across (white 16 %).
  const int background = static_cast<int>(std::lround(grey * 255));
  EXPECT_EQ(qRed(well.pixel(40, 20)), background);
  EXPECT_GT(qRed(well.pixel(40, 34)), background);
  EXPECT_GT(qRed(well.pixel(63, 20)) + qRed(well.pixel(64, 20)), 2 * background + 10);
  // Rounded corners: the very corner pixel is clear.
  const QImage raster = pelorin::histogramRaster(nullptr, QSize(255, 103), 1);
  EXPECT_EQ(qAlpha(raster.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(raster.pixel(254, 102)), 0);
  EXPECT_EQ(qAlpha(raster.pixel(3, 3)), 255);
  EXPECT_EQ(empty.view->accessibleName(), QStringLiteral("RGB 直方图"));

  const struct {
    const char* name;
    std::optional<Bins> bins;
  } cases[] = {
      {"no bins", std::nullopt},
      {"no channels", Bins{}},
      {"three empty channels", Bins(3, std::vector<int>(256, 0))},
      {"channels of one bin", Bins{{900}, {900}, {900}}},
      {"only a fourth channel", Bins{{}, {}, {}, std::vector<int>(256, 500)}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    Shown shown(QSize(255, 103));
    shown.view->setBins(each.bins);
    EXPECT_EQ(shown.grab(), well);
  }
}

TEST(HistogramViewTest, ThePeakLiesThreePointsBelowTheTopAndAQuarterOfItAtHalfHeight) {
  // Red only: bins 100…120 at the peak, 200…220 at a quarter of it. 103 points high leaves 100
  // usable: the peak at y = 3, the quarter at 103 − 100 × √0.25 = 53.
  Bins bins = flatChannel(1000, 100, 120);
  for (std::size_t k = 200; k <= 220; ++k) {
    bins[0][k] = 250;
  }
  Shown shown(QSize(255, 103));
  shown.view->setBins(bins);
  const QImage picture = shown.grab();
  const int background = static_cast<int>(std::lround(grey * 255));
  const int filled = screened(grey, {redFill});

  const struct {
    int column;
    int top;
  } tops[] = {{110, 3}, {210, 53}};
  for (const auto& each : tops) {
    SCOPED_TRACE(each.column);
    // Two rows above the line: untouched. The row just above: only the line's upper half.
    EXPECT_EQ(qRed(picture.pixel(each.column, each.top - 2)), background);
    const int above = qRed(picture.pixel(each.column, each.top - 1));
    EXPECT_GT(above, background + 20);
    EXPECT_LT(above, filled);
    // From the top row down the fill, with the line's lower half in the first row.
    EXPECT_GT(qRed(picture.pixel(each.column, each.top)), filled);
    EXPECT_NEAR(qRed(picture.pixel(each.column, each.top + 2)), filled, 1);
    EXPECT_NEAR(qRed(picture.pixel(each.column, 90)), filled, 1);
    // Green and blue of the red channel's colour, screened.
    EXPECT_NEAR(qGreen(picture.pixel(each.column, 90)), screened(grey, {0.19 * redFill}), 1);
    EXPECT_NEAR(qBlue(picture.pixel(each.column, 90)), screened(grey, {0.17 * redFill}), 1);
  }
  // Where the counts are 0 the curve lies on the bottom edge: nothing above it.
  EXPECT_EQ(qRed(picture.pixel(30, 90)), background);
}

TEST(HistogramViewTest, OverlappingChannelsAddUpTowardsWhite) {
  Shown shown(QSize(255, 103));
  // Red and green over the same bins, blue alone further right.
  Bins bins = flatChannel(800, 90, 130, 2);
  bins.push_back(std::vector<int>(256, 0));
  for (std::size_t k = 170; k <= 200; ++k) {
    bins[2][k] = 800;
  }
  shown.view->setHistogram(std::nullopt);
  shown.view->setBins(bins);
  const QImage picture = shown.grab();
  const QRgb both = picture.pixel(110, 80);
  EXPECT_NEAR(qRed(both), screened(grey, {1.0 * redFill, 0.1 * redFill}), 1);
  EXPECT_NEAR(qGreen(both), screened(grey, {0.19 * redFill, 0.88 * redFill}), 1);
  EXPECT_NEAR(qBlue(both), screened(grey, {0.17 * redFill, 0.35 * redFill}), 1);
  const QRgb blue = picture.pixel(185, 80);
  EXPECT_NEAR(qRed(blue), screened(grey, {0.17 * redFill}), 1);
  EXPECT_NEAR(qBlue(blue), screened(grey, {1.0 * redFill}), 1);
}

TEST(HistogramViewTest, TheFixedFormOfThePreviewMachineryDrawsTheSame) {
  pelorin::Histogram counts{};
  for (std::size_t k = 0; k < 256; ++k) {
    counts[0][k] = static_cast<int>(k);
    counts[1][k] = static_cast<int>(255 - k);
    counts[2][k] = static_cast<int>(k % 7) * 30;
  }
  Shown fixed(QSize(244, 110));
  fixed.view->setHistogram(counts);
  Bins bins;
  for (const auto& channel : counts) {
    bins.emplace_back(channel.begin(), channel.end());
  }
  Shown general(QSize(244, 110));
  general.view->setBins(bins);
  EXPECT_EQ(fixed.view->bins(), general.view->bins());
  EXPECT_EQ(fixed.grab(), general.grab());
}

TEST(HistogramViewTest, CombCountsLeaveNoColumnBare) {
  // Every other bin empty, bins narrower than a pixel: every column still shows the line or the
  // fill.
  Bins comb(3, std::vector<int>(256, 0));
  for (std::size_t k = 0; k < 256; k += 2) {
    comb[1][k] = 400;
  }
  const QImage picture = pelorin::histogramRaster(&comb, QSize(244, 110), 1);
  const int background = static_cast<int>(std::lround(grey * 255));
  for (int column = 2; column < picture.width() - 2; ++column) {
    ASSERT_GT(qGreen(picture.pixel(column, 60)), background + 30) << column;
  }
}

TEST(HistogramViewTest, DrawingAgainReusesNothingStale) {
  // One raster drawing in turn comb counts, other counts, nothing, and a new size or pixel ratio
  // gives each time what a raster of its own gives, and an image kept from an earlier drawing
  // is left as it was.
  Bins comb(3, std::vector<int>(256, 0));
  Bins ramp(3, std::vector<int>(256, 0));
  for (std::size_t k = 0; k < 256; ++k) {
    comb[k % 3][k] = k % 2 == 0 ? 900 : 0;
    ramp[0][k] = static_cast<int>(k);
    ramp[2][k] = static_cast<int>(255 - k);
  }
  pelorin::HistogramRaster raster;
  const QImage kept = raster.draw(nullptr, QSize(244, 110), 2);
  const QImage well = kept.copy();
  const struct {
    const char* name;
    const Bins* bins;
    QSize size;
    qreal ratio;
  } turns[] = {
      {"comb", &comb, QSize(244, 110), 2},      {"ramp", &ramp, QSize(244, 110), 2},
      {"nothing", nullptr, QSize(244, 110), 2}, {"comb again", &comb, QSize(244, 110), 2},
      {"narrower", &ramp, QSize(200, 110), 2},  {"one pixel per point", &ramp, QSize(200, 110), 1},
      {"empty size", &ramp, QSize(0, 110), 1},
  };
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.name);
    const QImage& drawn = raster.draw(turn.bins, turn.size, turn.ratio);
    EXPECT_EQ(drawn, pelorin::histogramRaster(turn.bins, turn.size, turn.ratio));
    EXPECT_EQ(drawn.devicePixelRatio(), turn.ratio);
    EXPECT_EQ(kept, well);
  }
}

} // namespace
