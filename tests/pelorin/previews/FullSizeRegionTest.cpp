// The preview worker's full-size previews taken by region, on real originals: a region equals the
// same part of the whole full-size rendering (for a raw also when regions are developed apart),
// the preview itself renders only a stand-in, and regions end early when cancelled.

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/previews/ScreenImage.hpp"

#include <gtest/gtest.h>
#include <stop_token>

namespace {

namespace fs = std::filesystem;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::Preview;
using pelorin::PreviewFailure;
using pelorin::PreviewRequest;
using pelorin::PreviewWorker;

// A recipe with area operations (noise reduction, sharpening), a turn and a crop, so that regions
// need pixels beyond their edges.
Recipe zoomRecipe() {
  Recipe recipe;
  recipe.exposure = 0.3;
  recipe.contrast = 0.2;
  recipe.setAngle(2.5);
  recipe.left = 0.03;
  recipe.top = 0.04;
  ostrel::Effects effects;
  effects.denoise = 0.4;
  effects.sharpness = 0.5;
  effects.vignette = 0.3;
  recipe.setAdjustments(effects);
  return recipe;
}

Photo photoLikeJpeg(const fs::path& folder, int width, int height) {
  const fs::path path = folder / "IMG_0001.jpg";
  fixtures::writeJpeg(path, fixtures::photoLike(width, height));
  return Photo(path);
}

// Edges every 37 and 23 pixels over a ramp. With `litCorner` its brightest photosites lie in
// the top-left corner: the whole sensor's white level is then the data's maximum there, which a
// region elsewhere would not see.
Photo sceneDng(const fs::path& folder, int width, int height, bool litCorner = false) {
  const fs::path path = folder / (litCorner ? "RAW_0002.dng" : "RAW_0001.dng");
  std::vector<float> scene(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* pixel = &scene[(static_cast<std::size_t>(y) * width + x) * 3];
      const float edge = ((x / 37 + y / 23) % 2) * 0.25f;
      pixel[0] = 0.05f + 0.5f * static_cast<float>(x) / static_cast<float>(width) + edge;
      pixel[1] = 0.05f + 0.4f * static_cast<float>(y) / static_cast<float>(height);
      pixel[2] = 0.1f + edge;
      if (litCorner && x < 48 && y < 32) {
        pixel[0] = pixel[1] = pixel[2] = 0.9f;
      }
    }
  }
  fixtures::writeDng(path, width, height, scene);
  return Photo(path);
}

Preview rendered(PreviewWorker& worker, const PreviewRequest& request) {
  return fixtures::await(pelorin::Async::take(worker.render(request)));
}

PreviewWorker::Region region(PreviewWorker& worker, const PreviewRequest& request, QRect rect,
                             ostrel::CancelToken token = {}) {
  return fixtures::await(pelorin::Async::take(worker.renderRegion(request, rect, token)));
}

PreviewRequest byRegion(const Photo& photo) {
  PreviewRequest request{photo, std::nullopt, 0, false};
  request.byRegion = true;
  return request;
}

TEST(FullSizeRegionTest, RegionsEqualThatPartOfTheWholeFullSizeRendering) {
  fixtures::TempDir dir;
  for (Photo photo : {photoLikeJpeg(dir.path(), 1500, 1000), sceneDng(dir.path(), 640, 480)}) {
    SCOPED_TRACE(photo.path);
    photo.recipe = zoomRecipe();
    PreviewWorker worker;
    const Preview whole = rendered(worker, {photo, std::nullopt, 0, false});
    const QImage screen = pelorin::screenImage(whole.image, QSize());
    const Preview zoomed = rendered(worker, byRegion(photo));
    ASSERT_TRUE(zoomed.fullSize);
    EXPECT_EQ(*zoomed.fullSize, whole.image.size());
    EXPECT_EQ(zoomed.inputSize, whole.inputSize);
    const int width = whole.image.width();
    const int height = whole.image.height();
    const QRect cases[] = {
        {0, 0, 256, 256},                    // a corner tile
        {301, 177, 289, 211},                // odd place and size
        {width - 100, height - 60, 100, 60}, // the far corner
        {0, height / 2, width, 1},           // one whole row
        {0, 0, width, height},               // everything
    };
    for (const QRect& rect : cases) {
      SCOPED_TRACE(testing::Message() << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                                      << rect.height());
      const PreviewWorker::Region made = region(worker, zoomed.request, rect);
      EXPECT_EQ(made.rect, rect);
      ASSERT_EQ(made.image.size(), rect.size());
      EXPECT_EQ(made.image.format(), screen.format());
      EXPECT_TRUE(made.image == screen.copy(rect));
    }
  }
}

TEST(FullSizeRegionTest, RawRegionsDevelopedApartMeetWithoutSeams) {
  fixtures::TempDir dir;
  Photo photo = sceneDng(dir.path(), 700, 540, true);
  photo.recipe = zoomRecipe();
  PreviewWorker wholeWorker;
  const QImage screen =
      pelorin::screenImage(rendered(wholeWorker, {photo, std::nullopt, 0, false}).image, QSize());
  const int width = screen.width();
  const int height = screen.height();
  // Neighbours across tile borders, far from the bright corner and at the picture's edges, each
  // on a worker of its own so that nothing developed for one serves another.
  const QRect cases[] = {
      {256, 256, 256, 128}, {512, 256, width - 512, 128}, // across a border, to the right edge
      {256, 128, 256, 128},                               // above the first
      {0, 0, 200, 100},                                   // the top-left corner
      {width - 90, height - 70, 90, 70},                  // the bottom-right corner
  };
  for (const QRect& rect : cases) {
    SCOPED_TRACE(testing::Message() << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                                    << rect.height());
    PreviewWorker worker;
    const Preview zoomed = rendered(worker, byRegion(photo));
    const PreviewWorker::Region made = region(worker, zoomed.request, rect);
    EXPECT_TRUE(made.image == screen.copy(rect));
  }
  // A cancelled region leaves nothing behind that a later one would show.
  PreviewWorker worker;
  const Preview zoomed = rendered(worker, byRegion(photo));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(region(worker, zoomed.request, {300, 200, 128, 128},
                      ostrel::CancelToken(stop.get_token())),
               ostrel::Cancelled);
  EXPECT_TRUE(region(worker, zoomed.request, {300, 200, 128, 128}).image ==
              screen.copy(300, 200, 128, 128));
}

TEST(FullSizeRegionTest, TheFullSizePreviewRendersOnlyAStandIn) {
  fixtures::TempDir dir;
  Photo photo = photoLikeJpeg(dir.path(), 3000, 2000);
  photo.recipe = zoomRecipe();
  PreviewWorker worker;
  // No limited preview at hand: a reduced rendering stands in, with its histogram.
  const Preview zoomed = rendered(worker, byRegion(photo));
  ASSERT_TRUE(zoomed.fullSize);
  EXPECT_GT(zoomed.fullSize->width(), 2500);
  EXPECT_LE(std::max(zoomed.image.width(), zoomed.image.height()), PreviewWorker::standInLimit);
  EXPECT_NEAR(double(zoomed.image.width()) / zoomed.image.height(),
              double(zoomed.fullSize->width()) / zoomed.fullSize->height(), 0.01);
  EXPECT_EQ(zoomed.histogram, PreviewWorker::histogram(zoomed.image, PreviewWorker::histogramLimit));
  EXPECT_FALSE(worker.cached(zoomed.request));

  // The fitted preview of the same rendering stands in when it was the last one shown, even
  // after a neighbour was rendered ahead.
  const Preview fitted = rendered(worker, {photo, 1024, 0, false});
  fs::create_directories(dir / "next");
  fixtures::await(pelorin::Async::take(
      worker.prefetch(photoLikeJpeg(dir / "next", 600, 400), 1024, false)));
  ASSERT_EQ(worker.memory().count(), 2u);
  const Preview again = rendered(worker, byRegion(photo));
  EXPECT_EQ(again.image.cacheKey(), fitted.image.cacheKey());
  EXPECT_EQ(again.histogram, fitted.histogram);
  // Not for another recipe.
  photo.recipe.exposure = -0.5;
  EXPECT_NE(rendered(worker, byRegion(photo)).image.cacheKey(), fitted.image.cacheKey());
}

TEST(FullSizeRegionTest, RegionsEndWhenCancelledAndRefuseRectanglesOutsideThePicture) {
  fixtures::TempDir dir;
  const Photo photo = photoLikeJpeg(dir.path(), 800, 600);
  PreviewWorker worker;
  const Preview zoomed = rendered(worker, byRegion(photo));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(region(worker, zoomed.request, {0, 0, 64, 64}, ostrel::CancelToken(stop.get_token())),
               ostrel::Cancelled);
  for (const QRect& outside : {QRect(700, 0, 200, 10), QRect(-1, 0, 10, 10), QRect(0, 0, 0, 5)}) {
    try {
      region(worker, zoomed.request, outside);
      ADD_FAILURE() << "no failure";
    } catch (const PreviewFailure& failure) {
      EXPECT_EQ(failure.message(), QString::fromUtf8("预览尺寸无效"));
    }
  }
  // A region of a photo whose original went away fails with the original check's message.
  fs::remove(photo.path);
  EXPECT_THROW(region(worker, zoomed.request, {0, 0, 64, 64}), PreviewFailure);
}

} // namespace
