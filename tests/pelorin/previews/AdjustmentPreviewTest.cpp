#include "pelorin/previews/AdjustmentPreview.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/JobGate.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/kit/Async.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace {

using ostrel::Photo;
using pelorin::AdjustmentFrame;
using pelorin::AdjustmentPreview;
using pelorin::AdjustmentRenderer;
using pelorin::PreviewRequest;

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

  fixtures::TempDir dir;
  Photo photo;
  fixtures::JobGate gate;
  AdjustmentRenderer::Settings settings;
};

TEST_F(AdjustmentPreviewTest, TheLatestRequestWinsAndNoBacklogIsRendered) {
  AdjustmentPreview preview(settings);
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
  AdjustmentPreview preview(settings);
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
  AdjustmentPreview preview(settings);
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

TEST_F(AdjustmentPreviewTest, ARawDraftIsReplacedByTheExactFrameWhenTheDragRests) {
  fixtures::writeGreyDng(dir / "raw.dng", 600, 400, 0.3f);
  AdjustmentPreview preview;
  PreviewRequest request{Photo(dir / "raw.dng"), 600, 0, false};
  fixtures::await(pelorin::Async::take(preview.renderer().prepare(request)));

  std::vector<bool> exact;
  QObject::connect(&preview, &AdjustmentPreview::frameChanged,
                   [&] { exact.push_back(preview.frame()->exact); });
  request.photo.recipe.exposure = 0.5;
  preview.submit(request);
  runUntil([&] { return !preview.isRendering(); });
  EXPECT_EQ(exact, (std::vector<bool>{false, true}));
  EXPECT_TRUE(preview.frame()->request == request);
}

TEST_F(AdjustmentPreviewTest, ALargeSourceShowsAReducedDraftThenTheFullFrame) {
  fixtures::writeJpeg(dir / "large.jpg", fixtures::gradient(3000, 2000));
  AdjustmentPreview preview;
  std::vector<QSize> sizes;
  QObject::connect(&preview, &AdjustmentPreview::frameChanged,
                   [&] { sizes.push_back(preview.frame()->image.size()); });
  PreviewRequest request{Photo(dir / "large.jpg"), std::nullopt, 0, false};
  request.photo.recipe.exposure = 0.2;
  preview.submit(request);
  runUntil([&] { return !preview.isRendering(); });
  EXPECT_EQ(sizes, (std::vector<QSize>{QSize(1024, 683), QSize(2048, 1365)}));
  EXPECT_TRUE(preview.frame()->exact);
  EXPECT_TRUE(preview.frame()->request == request);
}

} // namespace
