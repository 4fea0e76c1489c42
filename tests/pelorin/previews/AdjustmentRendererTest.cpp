#include "pelorin/previews/AdjustmentRenderer.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/JobGate.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ostrel::Photo;
using pelorin::AdjustmentFrame;
using pelorin::AdjustmentRenderer;
using pelorin::PreviewRequest;

AdjustmentFrame rendered(AdjustmentRenderer& renderer, const PreviewRequest& request,
                         AdjustmentRenderer::Pass pass = AdjustmentRenderer::Pass::exact) {
  return fixtures::await(pelorin::Async::take(renderer.render(request, {}, pass)));
}

void prepared(AdjustmentRenderer& renderer, const PreviewRequest& request) {
  fixtures::await(pelorin::Async::take(renderer.prepare(request)));
}

// How far two images' colour bytes are apart: the mean difference and the share of samples
// more than two levels apart.
struct Difference {
  double mean = 0;
  double beyondTwo = 0;
};
Difference differenceOf(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  double sum = 0;
  double beyond = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int i = 0; i < x.width() * 4; ++i) {
      if (i % 4 == 3) {
        continue;
      }
      const int d = std::abs(x.constScanLine(row)[i] - y.constScanLine(row)[i]);
      sum += d;
      beyond += d > 2 ? 1 : 0;
    }
  }
  const double samples = 3.0 * x.width() * x.height();
  return {sum / samples, beyond / samples};
}

// A scene in linear light with colours and a bright corner that clips.
std::vector<float> scene(int width, int height) {
  std::vector<float> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      const float u = static_cast<float>(x) / width;
      const float v = static_cast<float>(y) / height;
      p[0] = 0.05f + 0.5f * u;
      p[1] = 0.05f + 0.4f * v;
      p[2] = 0.05f + 0.3f * (1 - u) * v;
      if (x > width * 9 / 10 && y < height / 10) {
        p[0] = p[1] = p[2] = 0.98f;
      }
    }
  }
  return pixels;
}

class AdjustmentRendererTest : public ::testing::Test {
protected:
  Photo jpeg(const std::string& name, int width = 1200, int height = 800) const {
    fixtures::writeJpeg(dir / name, fixtures::gradient(width, height));
    return Photo(dir / name);
  }

  fixtures::TempDir dir;
};

TEST_F(AdjustmentRendererTest, OneKeptSourceServesEveryRecipeOfTheSameOriginal) {
  AdjustmentRenderer renderer;
  const Photo photo = jpeg("a.jpg", 4200, 2800);
  const PreviewRequest base{photo, 1024, 0, false};
  EXPECT_EQ(rendered(renderer, base).image.size(), QSize(1024, 683));
  EXPECT_EQ(renderer.sourcesMade(), 1);

  PreviewRequest recipe = base;
  recipe.photo.recipe.contrast = 0.5;
  recipe.photo.rating = 4;
  rendered(renderer, recipe);
  EXPECT_EQ(renderer.sourcesMade(), 1); // the recipe alone never decodes again

  const Photo other = jpeg("b.jpg", 4200, 2800);
  Photo moved = photo;
  moved.path = other.path; // the same id relinked to another file
  moved.stamp = other.stamp;
  Photo restamped = photo;
  restamped.stamp->bytes += 1; // the original as it was catalogued before (and is no more)
  const struct {
    const char* change;
    PreviewRequest request;
    std::optional<QSize> size; // absent: the render fails
  } cases[] = {
      {"retry", {photo, 1024, 1, false}, QSize(1024, 683)},
      {"original", {photo, 1024, 1, true}, QSize(1024, 683)},
      {"limit above the cap", {photo, 4000, 1, true}, QSize(2048, 1365)},
      {"no limit", {photo, std::nullopt, 1, true}, QSize(2048, 1365)},
      {"photo", {other, std::nullopt, 1, true}, QSize(2048, 1365)},
      {"path", {moved, std::nullopt, 1, true}, QSize(2048, 1365)},
      {"stamp", {restamped, std::nullopt, 1, true}, std::nullopt},
  };
  int made = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    if (c.size) {
      EXPECT_EQ(rendered(renderer, c.request).image.size(), *c.size);
      EXPECT_EQ(renderer.sourcesMade(), ++made);
    } else {
      EXPECT_THROW(rendered(renderer, c.request), ostrel::OstrelError);
      EXPECT_EQ(renderer.sourcesMade(), made); // the failed source is not kept
    }
  }
}

TEST_F(AdjustmentRendererTest, PrepareDecodesOnceAheadOfTheFirstStep) {
  AdjustmentRenderer renderer;
  const PreviewRequest request{jpeg("a.jpg"), 800, 0, false};
  prepared(renderer, request);
  EXPECT_EQ(renderer.sourcesMade(), 1);
  prepared(renderer, request); // the kept source serves it: no work
  EXPECT_EQ(renderer.sourcesMade(), 1);
  PreviewRequest step = request;
  step.photo.recipe.exposure = 0.3;
  const AdjustmentFrame frame = rendered(renderer, step);
  EXPECT_EQ(renderer.sourcesMade(), 1);
  EXPECT_TRUE(frame.exact);
  EXPECT_TRUE(frame.request == step);

  // A source that cannot be made leaves nothing kept; preparing reports nothing.
  prepared(renderer, {Photo(dir / "missing.jpg"), 800, 0, false});
  EXPECT_EQ(renderer.sourcesMade(), 1);
  rendered(renderer, step);
  EXPECT_EQ(renderer.sourcesMade(), 2);
}

TEST_F(AdjustmentRendererTest, AStepDuringThePreparationWaitsForItAndDecodesNothingMore) {
  fixtures::JobGate gate;
  AdjustmentRenderer renderer({.beforeJob = [&gate](const PreviewRequest& request) {
    gate.arrive(pelorin::NumberText::shortest(request.photo.recipe.contrast));
  }});
  const PreviewRequest opened{jpeg("large.jpg", 3000, 2000), 2048, 0, false};
  QFuture<void> preparing = renderer.prepare(opened);
  gate.waitForArrivals(1); // the preparation holds before it decodes
  PreviewRequest step = opened;
  step.photo.recipe.contrast = 0.3;
  QFuture<AdjustmentFrame> drafting = renderer.render(step, {}, AdjustmentRenderer::Pass::draft);
  gate.open();
  const AdjustmentFrame frame = fixtures::await(pelorin::Async::take(std::move(drafting)));
  EXPECT_TRUE(preparing.isFinished());
  EXPECT_EQ(gate.arrivals(), (std::vector<std::string>{"0", "0.3"}));
  EXPECT_EQ(renderer.sourcesMade(), 1);
  EXPECT_TRUE(frame.request == step);
  EXPECT_FALSE(frame.exact); // drawn on the reduced copy the preparation made
  EXPECT_EQ(frame.image.size(), QSize(1024, 683));

  // Preparing changes no pixel: the draft of a renderer that never prepared is the same.
  AdjustmentRenderer unprepared;
  EXPECT_EQ(rendered(unprepared, step, AdjustmentRenderer::Pass::draft).image, frame.image);
}

TEST_F(AdjustmentRendererTest, AnotherPhotoOrAReleaseDropsThePreparedSource) {
  AdjustmentRenderer renderer;
  const PreviewRequest a{jpeg("a.jpg"), 800, 0, false};
  const PreviewRequest b{jpeg("b.jpg"), 800, 0, false};
  prepared(renderer, a);
  prepared(renderer, b); // a's source went first: one is kept at a time
  EXPECT_EQ(renderer.sourcesMade(), 2);
  rendered(renderer, b, AdjustmentRenderer::Pass::draft);
  EXPECT_EQ(renderer.sourcesMade(), 2);
  rendered(renderer, a, AdjustmentRenderer::Pass::draft);
  EXPECT_EQ(renderer.sourcesMade(), 3);

  renderer.release(); // the screen closed
  prepared(renderer, a);
  EXPECT_EQ(renderer.sourcesMade(), 4);
  rendered(renderer, a, AdjustmentRenderer::Pass::draft);
  EXPECT_EQ(renderer.sourcesMade(), 4);
}

TEST_F(AdjustmentRendererTest, FramesComeReadyForTheScreenAreaTheyAreShownIn) {
  AdjustmentRenderer renderer;
  PreviewRequest request{jpeg("a.jpg", 3000, 2000), 1280, 0, false};
  request.photo.recipe.contrast = 0.4;
  const AdjustmentFrame plain = rendered(renderer, request, AdjustmentRenderer::Pass::draft);
  EXPECT_TRUE(plain.screen.isNull()); // no area named: nothing prepared
  ASSERT_EQ(plain.image.size(), QSize(1024, 682));

  const struct {
    const char* area;
    pelorin::ScreenArea screen;
    QSize size;
  } cases[] = {
      {"wider than the draft", {QSizeF(1068, 728), 1}, QSize(1068, 711)},
      {"the draft's own size", {QSizeF(1024, 900), 1}, QSize(1024, 682)},
      {"taller than wide", {QSizeF(600, 900), 1}, QSize(600, 400)},
      {"two pixels a point", {QSizeF(1068, 728), 2}, QSize(2136, 1423)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    const AdjustmentFrame frame = fixtures::await(pelorin::Async::take(
        renderer.render(request, {}, AdjustmentRenderer::Pass::draft, c.screen)));
    EXPECT_EQ(pelorin::fittedPixels(frame.image.size(), c.screen), c.size);
    EXPECT_EQ(frame.screen.size(), c.size);
    EXPECT_EQ(frame.screen.format(), QImage::Format_RGB32);
    EXPECT_EQ(frame.screen.devicePixelRatio(), c.screen.ratio);
    // The same frame otherwise: the picture, its histogram, and the screen's copy of it.
    EXPECT_EQ(frame.image, plain.image);
    EXPECT_EQ(frame.histogram, plain.histogram);
    EXPECT_TRUE(frame.screen == pelorin::screenImage(frame.image, c.size));
  }
  // At its own size the screen's copy is the picture itself, converted.
  const AdjustmentFrame own = fixtures::await(pelorin::Async::take(renderer.render(
      request, {}, AdjustmentRenderer::Pass::draft, pelorin::ScreenArea{QSizeF(1024, 682), 1})));
  EXPECT_EQ(differenceOf(own.screen, own.image).mean, 0);
}

TEST_F(AdjustmentRendererTest, RawDraftsOfLightAreCloseToTheExactRender) {
  fixtures::writeDng(dir / "scene.dng", 1200, 800, scene(1200, 800));
  const Photo photo(dir / "scene.dng");
  AdjustmentRenderer renderer;
  const PreviewRequest start{photo, 800, 0, false};
  prepared(renderer, start);

  const struct {
    const char* change;
    double exposure, warmth, tint;
  } steps[] = {
      {"exposure up", 0.7, 0, 0}, {"exposure down", -0.6, 0, 0}, {"warmer", 0, 0.4, 0},
      {"cooler", 0, -0.5, 0},     {"tint", 0, 0, 0.5},           {"all three", 0.3, -0.2, -0.4},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.change);
    PreviewRequest step = start;
    step.photo.recipe.exposure = s.exposure;
    step.photo.recipe.warmth = s.warmth;
    step.photo.recipe.tint = s.tint;
    step.photo.recipe.contrast = 0.2; // later steps apply to the draft as to the exact render
    const AdjustmentFrame draft = rendered(renderer, step, AdjustmentRenderer::Pass::draft);
    EXPECT_FALSE(draft.exact);
    const AdjustmentFrame exact = rendered(renderer, step);
    EXPECT_TRUE(exact.exact);
    ASSERT_EQ(draft.image.size(), exact.image.size());
    const Difference d = differenceOf(draft.image, exact.image);
    // Pixels that clip in one rendering and not in the other (the bright corner, a few edge
    // pixels of the demosaicing) are where a matrix cannot follow the raw decoder.
    EXPECT_LT(d.mean, 0.1);
    EXPECT_LT(d.beyondTwo, 0.002);
    // The exact render developed the raw anew; put the kept source back at the start.
    rendered(renderer, start);
  }
  EXPECT_EQ(renderer.sourcesMade(), 1);

  // A step that keeps the light is exact in the draft pass too.
  PreviewRequest contrast = start;
  contrast.photo.recipe.contrast = 0.4;
  EXPECT_TRUE(rendered(renderer, contrast, AdjustmentRenderer::Pass::draft).exact);
}

TEST_F(AdjustmentRendererTest, DraftsOfLargeSourcesRenderOnAReducedCopy) {
  AdjustmentRenderer renderer;
  fixtures::writeJpeg(dir / "q.jpg", fixtures::quadrants(3000, 2000));
  PreviewRequest step{Photo(dir / "q.jpg"), 2048, 0, false};
  step.photo.recipe.exposure = 0.4;
  step.photo.recipe.setAngle(3);
  step.photo.recipe.left = 0.1;
  const AdjustmentFrame exact = rendered(renderer, step);
  for (const double contrast : {0.2, 0.3}) {
    step.photo.recipe.contrast = contrast;
    const AdjustmentFrame draft = rendered(renderer, step, AdjustmentRenderer::Pass::draft);
    EXPECT_FALSE(draft.exact);
    EXPECT_LE(std::max(draft.image.width(), draft.image.height()), AdjustmentRenderer::draftLimit);
    // The same picture: the exact frame at the draft's size is close.
    const QImage reduced =
        rendered(renderer, step)
            .image.scaled(draft.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(differenceOf(draft.image, reduced).mean, 0.5);
    // Half the exact frame's size: the crop of a reduced copy of the 2048-pixel source.
    EXPECT_NEAR(draft.image.width(), exact.image.width() / 2.0, 1);
    EXPECT_NEAR(draft.image.height(), exact.image.height() / 2.0, 1);
  }
  EXPECT_EQ(renderer.sourcesMade(), 1);
}

TEST_F(AdjustmentRendererTest, BitmapDraftsAreExact) {
  AdjustmentRenderer renderer;
  PreviewRequest step{jpeg("a.jpg"), 800, 0, false};
  rendered(renderer, step);
  step.photo.recipe.exposure = 0.5;
  step.photo.recipe.warmth = 0.5;
  const AdjustmentFrame draft = rendered(renderer, step, AdjustmentRenderer::Pass::draft);
  EXPECT_TRUE(draft.exact);
  EXPECT_EQ(differenceOf(draft.image, rendered(renderer, step).image).mean, 0);
}

} // namespace
