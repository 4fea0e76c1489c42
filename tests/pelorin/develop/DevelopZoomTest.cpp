// The develop screen's 100 % view on real widgets over a real photo-like original larger than
// the view: only the region in view and its margin are rendered, the fitted picture stands in
// scaled up until they come, a pan renders only what came into reach, and a recipe change
// renders the region in view again.

#include "pelorin/develop/DevelopCanvas.hpp"
#include "pelorin/develop/DevelopHarness.hpp"
#include "pelorin/develop/SharpTiles.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

using namespace develop;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::SharpTiles;

constexpr int photoWidth = 4500;
constexpr int photoHeight = 3000;

std::vector<Photo> bigPhoto(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "IMG_0001.jpg";
  fixtures::writeJpeg(path, fixtures::photoLike(photoWidth, photoHeight));
  Photo photo(path);
  photo.id = fixtures::samplePhoto(1).id;
  photo.recipe.contrast = 0.2;
  ostrel::Effects effects;
  effects.denoise = 0.3;
  effects.sharpness = 0.4;
  photo.recipe.setAdjustments(effects);
  return {photo};
}

// The area of the rectangles together (they never overlap: tiles of one grid).
qint64 area(const std::vector<QRect>& rects) {
  qint64 total = 0;
  for (const QRect& rect : rects) {
    total += qint64(rect.width()) * rect.height();
  }
  return total;
}

// Whether no two of the rectangles share a pixel (nothing was rendered twice).
bool apart(const std::vector<QRect>& rects) {
  for (std::size_t a = 0; a < rects.size(); ++a) {
    for (std::size_t b = a + 1; b < rects.size(); ++b) {
      if (rects[a].intersects(rects[b])) {
        return false;
      }
    }
  }
  return true;
}

// Whether the rectangles together cover `region`.
bool cover(const std::vector<QRect>& rects, const QRect& region) {
  QRegion left(region);
  for (const QRect& rect : rects) {
    left -= rect;
  }
  return left.isEmpty();
}

struct Zoomed {
  Harness d{bigPhoto};
  pelorin::DevelopCanvas* canvas = nullptr;

  // Opens the photo fitted, then switches to 100 %.
  bool open() {
    if (!shown(d)) {
      return false;
    }
    canvas = d.view->canvas();
    d.w().setActualPixels(true);
    return d.rendered();
  }

  bool sharp() const {
    return waitUntil([&] { return canvas->sharpTiles().covers(canvas->visiblePixels()); });
  }
};

TEST(DevelopZoomTest, AtFullSizeOnlyTheRegionInViewAndItsMarginAreRendered) {
  Zoomed z;
  ASSERT_TRUE(z.open());
  const pelorin::Preview& preview = *z.d.loader().preview();
  ASSERT_TRUE(preview.fullSize);
  EXPECT_TRUE(z.canvas->isFull());
  // The whole picture's place is taken, though only a stand-in was rendered.
  EXPECT_GT(preview.fullSize->width(), photoWidth * 9 / 10);
  EXPECT_LT(preview.image.width(), preview.fullSize->width());
  EXPECT_EQ(z.canvas->scrollArea()->widget()->size(), *preview.fullSize);

  QSignalSpy painted(z.canvas, &pelorin::DevelopCanvas::sharpPainted);
  ASSERT_TRUE(z.sharp());
  ASSERT_TRUE(waitUntil([&] { return painted.count() > 0; }));
  const QRect visible = z.canvas->visiblePixels();
  EXPECT_FALSE(visible.isEmpty());
  // Centred at first.
  EXPECT_NEAR(visible.center().x(), preview.fullSize->width() / 2, 2);
  EXPECT_NEAR(visible.center().y(), preview.fullSize->height() / 2, 2);
  // Every region asked lies within the margin around the view; together they cover the view
  // and are far less than the picture.
  // Every ask reaches the worker: none was made for a place the view never showed.
  ASSERT_TRUE(waitUntil(
      [&] { return z.canvas->sharpTiles().asked().size() == z.d.regions.rects().size(); }));
  const std::vector<QRect> asked = z.d.regions.rects();
  const QRect reach = visible.adjusted(-SharpTiles::margin, -SharpTiles::margin,
                                       SharpTiles::margin, SharpTiles::margin);
  for (const QRect& rect : asked) {
    // Runs of whole tiles of one row.
    EXPECT_TRUE(rect.intersects(reach));
    EXPECT_LE(rect.height(), SharpTiles::tileSide);
    EXPECT_EQ(rect.x() % SharpTiles::tileSide, 0);
    EXPECT_EQ(rect.y() % SharpTiles::tileSide, 0);
  }
  EXPECT_TRUE(apart(asked));
  EXPECT_TRUE(cover(asked, visible));
  EXPECT_LT(area(asked), qint64(preview.fullSize->width()) * preview.fullSize->height() / 2);
  // The tiles in view were asked before those of the margin.
  std::size_t lastInView = 0;
  std::size_t firstAhead = asked.size();
  for (std::size_t at = 0; at < asked.size(); ++at) {
    if (asked[at].intersects(visible)) {
      lastInView = at;
    } else {
      firstAhead = std::min(firstAhead, at);
    }
  }
  EXPECT_LT(lastInView, firstAhead);
}

TEST(DevelopZoomTest, TheFittedPictureStandsInScaledUpUntilTheSharpTilesCome) {
  Zoomed z;
  z.d.regions.hold();
  ASSERT_TRUE(z.open());
  const pelorin::Preview& preview = *z.d.loader().preview();
  ASSERT_TRUE(preview.fullSize);
  // The stand-in is the fitted preview the screen showed before.
  ASSERT_TRUE(waitUntil([&] { return !z.d.regions.rects().empty(); }));
  QSignalSpy painted(z.canvas, &pelorin::DevelopCanvas::sharpPainted);
  QWidget* viewport = z.canvas->scrollArea()->viewport();
  // The stand-in is made ready for the screen on another thread; until then the view may still
  // be empty (a photo switched to 100 % before its fitted picture was ever painted).
  ASSERT_TRUE(waitUntil([&] {
    return z.canvas->prepared().matches(z.canvas->picture(), z.canvas->picture().size());
  }));
  const QImage blurred = viewport->grab().toImage();
  EXPECT_EQ(painted.count(), 0);
  EXPECT_FALSE(z.canvas->sharpTiles().covers(z.canvas->visiblePixels()));
  // What is painted is the stand-in scaled up to the full size: compare the view's centre.
  const QRect visible = z.canvas->visiblePixels();
  const double scale = double(preview.image.width()) / preview.fullSize->width();
  const QPoint centre = visible.center();
  const QColor expected =
      preview.image.pixelColor(int(centre.x() * scale), int(centre.y() * scale));
  const QColor seen = blurred.pixelColor(blurred.width() / 2, blurred.height() / 2);
  EXPECT_NEAR(seen.red(), expected.red(), 24);
  EXPECT_NEAR(seen.green(), expected.green(), 24);
  EXPECT_NEAR(seen.blue(), expected.blue(), 24);

  z.d.regions.open();
  ASSERT_TRUE(z.sharp());
  ASSERT_TRUE(waitUntil([&] { return painted.count() > 0; }));
  // The sharp view differs from the scaled-up stand-in (noise and edges come back).
  EXPECT_NE(viewport->grab().toImage(), blurred);
}

TEST(DevelopZoomTest, APanRendersOnlyTheNewlyExposedTiles) {
  Zoomed z;
  ASSERT_TRUE(z.open());
  ASSERT_TRUE(z.sharp());
  ASSERT_TRUE(waitUntil(
      [&] { return z.canvas->sharpTiles().asked().size() == z.d.regions.rects().size(); }));
  const std::vector<QRect> before = z.d.regions.rects();
  z.d.regions.clear();
  QScrollBar* bar = z.canvas->scrollArea()->horizontalScrollBar();
  bar->setValue(bar->value() + 600);
  ASSERT_TRUE(z.sharp());
  const std::vector<QRect> after = z.d.regions.rects();
  ASSERT_FALSE(after.empty());
  std::vector<QRect> all = before;
  all.insert(all.end(), after.begin(), after.end());
  EXPECT_TRUE(cover(all, z.canvas->visiblePixels()));
  // Nothing rendered before was rendered again, and the pan's part is the smaller one.
  EXPECT_TRUE(apart(all));
  EXPECT_LT(area(after), area(before));
}

TEST(DevelopZoomTest, ARecipeChangeDropsTheSharpTilesAndRendersTheViewAgain) {
  Zoomed z;
  ASSERT_TRUE(z.open());
  ASSERT_TRUE(z.sharp());
  harness::deliver();
  const Recipe first = z.d.loader().preview()->request.photo.recipe;
  z.d.regions.clear();
  z.d.step([](Recipe& r) { r.exposure = 0.7; });
  // The draft of the step takes the picture's place: the old recipe's tiles are gone.
  EXPECT_TRUE(waitUntil([&] {
    return !(z.canvas->sharpTiles().source() &&
             z.canvas->sharpTiles().source()->request.photo.recipe == first);
  }));
  EXPECT_TRUE(z.canvas->sharpTiles().ready(z.canvas->visiblePixels()).empty());
  z.d.h.clock->advance(1s);
  ASSERT_TRUE(z.d.rendered());
  ASSERT_TRUE(z.sharp());
  ASSERT_TRUE(z.canvas->sharpTiles().source());
  EXPECT_EQ(z.canvas->sharpTiles().source()->request.photo.recipe.exposure, 0.7);
  EXPECT_TRUE(cover(z.d.regions.rects(), z.canvas->visiblePixels()));
}

} // namespace
