#include "pelorin/previews/AdjustmentPreview.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/JobGate.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

using ostrel::Photo;
using pelorin::AdjustmentFrame;
using pelorin::AdjustmentPreview;
using pelorin::AdjustmentRenderer;
using pelorin::ManualClock;
using pelorin::PreviewRequest;
using namespace std::chrono_literals;

// Turns the GUI thread's event loop until `done` holds (results come back through it).
template <class F> void runUntil(F done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// Waits until every job queued on the preview's renderer so far has run, and the answers of
// earlier jobs have been delivered.
void settle(AdjustmentPreview& preview, const PreviewRequest& kept) {
  fixtures::await(pelorin::Async::take(preview.renderer().prepare(kept)));
  QCoreApplication::processEvents();
}

class AdjustmentPreviewTest : public ::testing::Test {
protected:
  AdjustmentPreviewTest() {
    fixtures::writeJpeg(dir / "a.jpg", fixtures::gradient(900, 600));
    photo = Photo(dir / "a.jpg");
    settings.beforeJob = [this](const PreviewRequest& request) {
      gate.arrive(pelorin::NumberText::shortest(request.photo.recipe.contrast));
    };
  }

  // The photo with `contrast` as its recipe's only change, at limit 600.
  PreviewRequest step(double contrast) const {
    PreviewRequest request{photo, 600, 0, false};
    request.photo.recipe.contrast = contrast;
    return request;
  }

  // A preview whose renders pass the gate, on the test's clock.
  AdjustmentPreview::Options gated() const { return {settings, clock}; }

  // A small camera raw, whose exposure steps are drafts that are not exact.
  PreviewRequest raw(double exposure) {
    if (!rawPhoto) {
      fixtures::writeGreyDng(dir / "raw.dng", 600, 400, 0.3f);
      rawPhoto = Photo(dir / "raw.dng");
    }
    PreviewRequest request{*rawPhoto, 600, 0, false};
    request.photo.recipe.exposure = exposure;
    return request;
  }

  fixtures::TempDir dir;
  Photo photo;
  std::optional<Photo> rawPhoto;
  fixtures::JobGate gate;
  AdjustmentRenderer::Settings settings;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// Records each published frame: its exposure and whether it was exact.
struct Published {
  explicit Published(AdjustmentPreview& preview) {
    QObject::connect(&preview, &AdjustmentPreview::frameChanged, [this, &preview] {
      if (preview.frame()) {
        frames.emplace_back(preview.frame()->request.photo.recipe.exposure, preview.frame()->exact);
      }
    });
  }
  std::vector<std::pair<double, bool>> frames;
};

TEST_F(AdjustmentPreviewTest, TheLatestRequestWinsAndNoBacklogIsRendered) {
  AdjustmentPreview preview(gated());
  QSignalSpy published(&preview, &AdjustmentPreview::frameChanged);
  preview.submit(step(0.1));
  gate.waitForArrivals(1); // A renders, held at the gate
  preview.submit(step(0.2));
  preview.submit(step(0.3));
  EXPECT_TRUE(preview.isRendering());
  EXPECT_TRUE(*preview.pending() == step(0.3));
  gate.open();
  runUntil([&] { return !preview.isRendering(); });

  EXPECT_EQ(gate.arrivals(), (std::vector<std::string>{"0.1", "0.3"})); // B never rendered
  EXPECT_EQ(published.count(), 2);
  ASSERT_TRUE(preview.frame());
  EXPECT_TRUE(preview.frame()->request == step(0.3));
  EXPECT_EQ(preview.frame()->image.size(), QSize(600, 400));
  EXPECT_EQ(preview.renderer().sourcesMade(), 1);
}

TEST_F(AdjustmentPreviewTest, CancelDuringARenderPublishesNothingAndClearsTheFrame) {
  AdjustmentPreview preview(gated());
  gate.open();
  preview.submit(step(0.1));
  runUntil([&] { return !preview.isRendering(); });
  ASSERT_TRUE(preview.frame());

  gate.close();
  QSignalSpy published(&preview, &AdjustmentPreview::frameChanged);
  preview.submit(step(0.2));
  gate.waitForArrivals(2);
  preview.submit(step(0.3));
  preview.cancel();
  EXPECT_FALSE(preview.frame()); // cleared at once
  EXPECT_FALSE(preview.pending());
  EXPECT_FALSE(preview.isRendering());
  EXPECT_EQ(published.count(), 1);
  preview.cancel(); // nothing shown: no change to publish
  EXPECT_EQ(published.count(), 1);

  gate.open();
  settle(preview, step(0.2));
  EXPECT_FALSE(preview.frame()); // the running render's frame never arrives
  EXPECT_EQ(published.count(), 1);
  EXPECT_EQ(gate.arrivals().size(), 2u); // and the dropped request was never rendered

  preview.submit(step(0.4)); // a new loop
  runUntil([&] { return preview.frame().has_value(); });
  EXPECT_TRUE(preview.frame()->request == step(0.4));
}

TEST_F(AdjustmentPreviewTest, AFailedRenderLeavesTheEarlierFrame) {
  AdjustmentPreview preview(gated());
  gate.open();
  preview.submit(step(0.1));
  runUntil([&] { return !preview.isRendering(); });
  PreviewRequest invalid = step(0.2);
  invalid.photo.recipe.exposure = std::numeric_limits<double>::quiet_NaN();
  preview.submit(invalid);
  runUntil([&] { return !preview.isRendering(); });
  ASSERT_TRUE(preview.frame());
  EXPECT_TRUE(preview.frame()->request == step(0.1));
  EXPECT_EQ(gate.arrivals().size(), 2u);
}

TEST_F(AdjustmentPreviewTest, ARawDraftIsRefinedOnlyOnceTheRequestsRest) {
  AdjustmentPreview preview({.clock = clock});
  fixtures::await(pelorin::Async::take(preview.renderer().prepare(raw(0))));
  Published published(preview);
  preview.submit(raw(0.5));
  runUntil([&] { return !preview.isRendering(); });
  EXPECT_EQ(published.frames, (std::vector<std::pair<double, bool>>{{0.5, false}}));
  EXPECT_TRUE(preview.isWaitingToRefine());

  clock->advance(AdjustmentPreview::restDelay - 1ms);
  EXPECT_FALSE(preview.isRendering()); // no exact render before the rest
  clock->advance(1ms);
  EXPECT_TRUE(preview.isRendering());
  runUntil([&] { return !preview.isRendering(); });
  EXPECT_EQ(published.frames, (std::vector<std::pair<double, bool>>{{0.5, false}, {0.5, true}}));
  EXPECT_TRUE(preview.frame()->request == raw(0.5));
  EXPECT_FALSE(preview.isWaitingToRefine());
}

TEST_F(AdjustmentPreviewTest, EverySubmitRestartsTheRestAndOnlyTheLastRequestIsRefined) {
  AdjustmentPreview preview({.clock = clock});
  fixtures::await(pelorin::Async::take(preview.renderer().prepare(raw(0))));
  Published published(preview);
  // A drag: steps 0.05 s apart, each drafted while the clock stands.
  for (const double exposure : {0.25, 0.5, 0.75}) {
    preview.submit(raw(exposure));
    runUntil([&] { return !preview.isRendering(); });
    clock->advance(50ms);
    EXPECT_FALSE(preview.isRendering());
  }
  clock->advance(AdjustmentPreview::restDelay - 50ms - 1ms);
  EXPECT_FALSE(preview.isRendering());
  clock->advance(1ms);
  runUntil([&] { return !preview.isRendering(); });
  EXPECT_EQ(published.frames, (std::vector<std::pair<double, bool>>{
                                  {0.25, false}, {0.5, false}, {0.75, false}, {0.75, true}}));

  // The rest counts from the submit, not from the draft's arrival: a draft that lands late is
  // refined at once.
  preview.submit(raw(1));
  clock->advance(AdjustmentPreview::restDelay);
  runUntil([&] { return published.frames.size() == 6 && !preview.isRendering(); });
  EXPECT_EQ(published.frames[4], std::pair(1.0, false));
  EXPECT_EQ(published.frames[5], std::pair(1.0, true));
}

TEST_F(AdjustmentPreviewTest, NothingIsRefinedAfterACancelOrWhenTheOwnerRendersTheExactImage) {
  AdjustmentPreview cancelled({.clock = clock});
  fixtures::await(pelorin::Async::take(cancelled.renderer().prepare(raw(0))));
  Published fromCancelled(cancelled);
  cancelled.submit(raw(0.5));
  runUntil([&] { return !cancelled.isRendering(); });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.isWaitingToRefine());

  AdjustmentPreview unrefined({.clock = clock, .refine = AdjustmentPreview::Refine::never});
  fixtures::await(pelorin::Async::take(unrefined.renderer().prepare(raw(0))));
  Published fromUnrefined(unrefined);
  unrefined.submit(raw(0.5));
  runUntil([&] { return !unrefined.isRendering(); });
  EXPECT_FALSE(unrefined.isWaitingToRefine());

  clock->advance(1s);
  EXPECT_FALSE(cancelled.isRendering());
  EXPECT_FALSE(unrefined.isRendering());
  EXPECT_EQ(fromCancelled.frames, (std::vector<std::pair<double, bool>>{{0.5, false}}));
  EXPECT_EQ(fromUnrefined.frames, (std::vector<std::pair<double, bool>>{{0.5, false}}));
  EXPECT_FALSE(unrefined.frame()->exact);
}

TEST_F(AdjustmentPreviewTest, ARawsFirstChangeIsAQuickDraftWhileItsDecodeRunsThenExact) {
  // The scene's embedded preview shows quadrants, so its draft is told from the raw's.
  const std::vector<float> grey(std::size_t{1200} * 800 * 3, 0.2f);
  fixtures::DngOptions previewed;
  previewed.preview = fixtures::quadrants(768, 512);
  fixtures::writeDng(dir / "previewed.dng", 1200, 800, grey, previewed);
  fixtures::writeDng(dir / "bare.dng", 1200, 800, grey);
  // The screen's exact preview of the unedited photo, halves of two colours.
  QImage shown(600, 400, QImage::Format_RGBA8888);
  shown.fill(Qt::darkRed);
  for (int y = 0; y < 400; ++y) {
    for (int x = 300; x < 600; ++x) {
      shown.setPixelColor(x, y, Qt::darkBlue);
    }
  }
  const struct {
    const char* name;
    bool offered;               // the shown preview is offered to the renderer
    std::optional<QSize> quick; // the quick draft's size; none: the draft waits for the decode
  } cases[] = {{"previewed.dng", false, QSize(768, 512)},
               {"bare.dng", false, std::nullopt},
               {"bare.dng", true, QSize(600, 400)},
               {"previewed.dng", true, QSize(600, 400)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.offered ? " offered" : ""));
    // Only the preparation (the unedited recipe) waits at the gate.
    fixtures::JobGate decoding;
    AdjustmentPreview preview({.renderer = {.beforeJob =
                                                [&decoding](const PreviewRequest& request) {
                                                  if (request.photo.recipe == ostrel::Recipe()) {
                                                    decoding.arrive("prepare");
                                                  }
                                                }},
                               .clock = clock});
    Published published(preview);
    const PreviewRequest opened{Photo(dir / c.name), 800, 0, false};
    QFuture<void> preparing = preview.renderer().prepare(opened);
    decoding.waitForArrivals(1);
    if (c.offered) {
      // Drafts asked for right after the offer already come from the offered picture.
      preview.renderer().offerShown(opened, shown);
    } else {
      fixtures::await(pelorin::Async::take(preview.renderer().quickDraftsSettled()));
    }
    PreviewRequest step = opened;
    step.photo.recipe.exposure = 0.5;
    preview.submit(step);
    if (c.quick) {
      runUntil([&] { return !preview.isRendering(); });
      EXPECT_EQ(published.frames, (std::vector<std::pair<double, bool>>{{0.5, false}}));
      EXPECT_EQ(preview.frame()->image.size(), *c.quick);
      const QImage quick = preview.frame()->image.convertToFormat(QImage::Format_RGB888);
      EXPECT_NE(quick.pixelColor(10, 10), quick.pixelColor(c.quick->width() - 10, 10));
      EXPECT_EQ(preview.renderer().sourcesMade(), 0);
    } else {
      EXPECT_TRUE(preview.isRendering()); // the draft waits for the decode
      EXPECT_TRUE(published.frames.empty());
    }
    decoding.open();
    fixtures::await(pelorin::Async::take(std::move(preparing)));
    runUntil([&] { return !preview.isRendering(); });
    clock->advance(AdjustmentPreview::restDelay);
    runUntil([&] { return !preview.isRendering() && !preview.isWaitingToRefine(); });
    EXPECT_EQ(published.frames, (std::vector<std::pair<double, bool>>{{0.5, false}, {0.5, true}}));
    EXPECT_EQ(preview.frame()->image.size(), QSize(800, 533)); // the developed raw
    EXPECT_EQ(preview.renderer().sourcesMade(), 1);
    EXPECT_EQ(preview.renderer().quickDraftsMade(), c.quick ? 1 : 0);
    // Once prepared, drafts come from the decoded raw again.
    step.photo.recipe.exposure = 0.7;
    preview.submit(step);
    runUntil([&] { return !preview.isRendering(); });
    EXPECT_EQ(preview.frame()->image.size(), QSize(800, 533));
    EXPECT_EQ(preview.renderer().quickDraftsMade(), c.quick ? 1 : 0);
  }
}

TEST_F(AdjustmentPreviewTest, ALargeSourceShowsAReducedDraftThenTheFullFrame) {
  fixtures::writeJpeg(dir / "large.jpg", fixtures::gradient(3000, 2000));
  AdjustmentPreview preview({.clock = clock});
  std::vector<QSize> sizes;
  QObject::connect(&preview, &AdjustmentPreview::frameChanged,
                   [&] { sizes.push_back(preview.frame()->image.size()); });
  PreviewRequest request{Photo(dir / "large.jpg"), std::nullopt, 0, false};
  request.photo.recipe.exposure = 0.2;
  preview.submit(request);
  runUntil([&] { return !preview.isRendering(); });
  clock->advance(AdjustmentPreview::restDelay);
  runUntil([&] { return !preview.isRendering(); });
  EXPECT_EQ(sizes, (std::vector<QSize>{QSize(1024, 683), QSize(2048, 1365)}));
  EXPECT_TRUE(preview.frame()->exact);
  EXPECT_TRUE(preview.frame()->request == request);
}

} // namespace
