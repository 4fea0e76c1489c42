// The develop screen on real widgets over a real catalog of generated originals, at a display
// scale of 2 (QT_SCALE_FACTOR, set before the application starts): the fit limit, the edit gate,
// drafts and the delayed render, fallback images, failures and retry, prefetching, and the
// pictures reaching the canvas prepared for painting.

#include "pelorin/app/DevelopSlot.hpp"
#include "pelorin/develop/DevelopBar.hpp"
#include "pelorin/develop/DevelopCanvas.hpp"
#include "pelorin/develop/DevelopHarness.hpp"
#include "pelorin/develop/DevelopInspector.hpp"
#include "pelorin/develop/InspectorCropTool.hpp"
#include "pelorin/develop/InspectorDisclosure.hpp"
#include "pelorin/develop/PreviewFailureView.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/library/LibraryParts.hpp"
#include "pelorin/library/LibraryView.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QLabel>
#include <QPushButton>
#include <fstream>

namespace {

// Every window of this program is shown at two device pixels per point.
const bool scaled = [] {
  qputenv("QT_SCALE_FACTOR", "2");
  return true;
}();

using namespace develop;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::CanvasContent;

std::vector<Photo> threeJpegs(const std::filesystem::path& folder) {
  return {rampJpeg(folder, 1), rampJpeg(folder, 2), rampJpeg(folder, 3)};
}

TEST(DevelopViewTest, RendersAtTheFitLimitAndPaintsPicturesPreparedOffTheGuiThread) {
  ASSERT_TRUE(scaled);
  Harness d(threeJpegs);
  ASSERT_TRUE(d.open());
  ASSERT_EQ(d.view->devicePixelRatioF(), 2);
  ASSERT_EQ(d.view->size(), QSize(1376, 800));
  ASSERT_TRUE(d.rendered());
  // Canvas 1100 points × 2 = 2200 pixels: 9 × 256.
  EXPECT_EQ(d.view->request()->limit, 2304);
  EXPECT_EQ(d.view->content(), CanvasContent::preview);
  EXPECT_EQ(d.w().readyID(), d.current().id);
  EXPECT_EQ(d.w().displayedID(), d.current().id);
  EXPECT_EQ(d.view->bar()->info(), QStringLiteral("JPG"));

  // The painted picture is the preview converted and scaled to the device pixels it covers.
  pelorin::DevelopCanvas* canvas = d.view->canvas();
  const QRectF fitted = canvas->fittedRect();
  const QSize covered(qRound(fitted.width() * 2), qRound(fitted.height() * 2));
  ASSERT_TRUE(
      waitUntil([&] { return canvas->prepared().matches(d.loader().preview()->image, covered); }));
  EXPECT_EQ(canvas->prepared().image.format(), QImage::Format_RGB32);
  EXPECT_EQ(canvas->prepared().image.size(), covered);
  EXPECT_EQ(canvas->prepared().image.devicePixelRatio(), 2);

  // 100 %: full size, no limit.
  d.w().setActualPixels(true);
  ASSERT_TRUE(d.rendered());
  EXPECT_EQ(d.view->request()->limit, std::nullopt);
  EXPECT_TRUE(canvas->isFull());
  EXPECT_EQ(d.view->bar()->zoom()->current(), 1);
  // The screen's height decides when it exceeds the canvas width.
  d.w().setActualPixels(false);
  d.window.resize(700, 900);
  ASSERT_TRUE(d.rendered());
  // 900 points × 2 = 1800 pixels: 8 × 256.
  EXPECT_EQ(d.view->request()->limit, 2048);
}

TEST(DevelopViewTest, EditsWaitForThePreviewAndStopAtAFailureOrTheOriginal) {
  Harness d(threeJpegs);
  d.worker.hold();
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(waitUntil([&] { return d.worker.count() == 1; }));
  // Before the preview: no edit reaches the photo, and the sliders are disabled.
  d.step([](Recipe& r) { r.exposure = 1; });
  EXPECT_EQ(d.current().recipe, Recipe());
  EXPECT_TRUE(d.view->inspector()->isUnavailable());
  d.worker.open();
  ASSERT_TRUE(d.rendered());
  harness::deliver();
  EXPECT_FALSE(d.view->inspector()->isUnavailable());
  d.step([](Recipe& r) { r.exposure = 1; });
  EXPECT_EQ(d.current().recipe.exposure, 1);

  // "原图": no edit.
  d.view->bar()->compare()->setCurrent(0);
  Q_EMIT d.view->bar()->compare()->currentChanged(0);
  EXPECT_TRUE(d.w().original());
  ASSERT_TRUE(d.rendered());
  EXPECT_EQ(d.view->request()->photo.recipe, Recipe());
  d.step([](Recipe& r) { r.exposure = 2; });
  EXPECT_EQ(d.current().recipe.exposure, 1);
  EXPECT_TRUE(d.view->inspector()->isUnavailable());
  d.w().setOriginal(false);
  ASSERT_TRUE(d.rendered());

  // After a failure (the original went away): no edit.
  std::filesystem::rename(d.current().path, d.h.dir / "away.jpg");
  d.view->raiseRetry();
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::failure; }));
  EXPECT_EQ(d.w().readyID(), std::nullopt);
  d.step([](Recipe& r) { r.exposure = 3; });
  EXPECT_EQ(d.current().recipe.exposure, 1);
}

TEST(DevelopViewTest, TwoChangesAFewHundredthsApartGiveTwoDraftsAndOneRender) {
  Harness d(threeJpegs);
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.rendered());
  harness::deliver();
  const std::size_t before = d.worker.count();
  std::vector<double> drafts;
  QObject::connect(
      &d.loader().adjustments(), &pelorin::AdjustmentPreview::frameChanged, d.view, [&] {
        if (d.loader().adjustments().frame()) {
          drafts.push_back(d.loader().adjustments().frame()->request.photo.recipe.contrast);
        }
      });

  d.step([](Recipe& r) { r.contrast = 0.2; });
  ASSERT_TRUE(waitUntil([&] { return !drafts.empty(); }));
  // The draft stands in the old preview's place, painted as it came from its renderer: fitted
  // into the canvas at its device pixels, with no preparation of the screen's own.
  d.view->evaluate();
  EXPECT_EQ(d.view->content(), CanvasContent::preview);
  const pelorin::AdjustmentFrame& draft = *d.loader().adjustments().frame();
  const pelorin::DevelopCanvas* canvas = d.view->canvas();
  const QRectF fitted = canvas->fittedRect();
  const QSize covered(qRound(fitted.width() * 2), qRound(fitted.height() * 2));
  EXPECT_TRUE(canvas->prepared().matches(draft.image, covered));
  EXPECT_EQ(canvas->prepared().image.cacheKey(), draft.screen.cacheKey());
  EXPECT_EQ(canvas->prepared().image.devicePixelRatio(), 2);
  d.h.clock->advance(50ms);
  d.step([](Recipe& r) { r.contrast = 0.4; });
  ASSERT_TRUE(waitUntil([&] { return drafts.size() == 2; }));
  EXPECT_EQ(drafts, (std::vector{0.2, 0.4}));
  // The first change's render was never asked for; 0.12 s after the second it is.
  d.h.clock->advance(119ms);
  harness::deliver();
  EXPECT_EQ(d.worker.count(), before);
  d.h.clock->advance(1ms);
  ASSERT_TRUE(d.rendered());
  const std::vector<pelorin::PreviewRequest> jobs = d.worker.jobs();
  ASSERT_EQ(jobs.size(), before + 1);
  EXPECT_EQ(jobs.back().photo.recipe.contrast, 0.4);
  // The render replaced the draft.
  EXPECT_FALSE(d.loader().adjustments().frame());
}

TEST(DevelopViewTest, OpeningAPhotoPreparesItsDraftsAndLeavingTheScreenDropsThem) {
  Harness d(threeJpegs);
  ASSERT_TRUE(shown(d));
  const pelorin::AdjustmentRenderer& renderer = d.loader().adjustments().renderer();
  // The draft renderer decodes the photo as it opens, before any change and any hover.
  ASSERT_TRUE(waitUntil([&] { return renderer.sourcesMade() == 1; }));
  d.step([](Recipe& r) { r.contrast = 0.2; });
  ASSERT_TRUE(waitUntil([&] { return d.loader().adjustments().frame().has_value(); }));
  EXPECT_EQ(d.loader().adjustments().frame()->request.photo.recipe.contrast, 0.2);
  EXPECT_EQ(renderer.sourcesMade(), 1); // the first step decoded nothing

  // Another photo is prepared in its turn; leaving the screen lets go of the source, coming
  // back makes it again.
  harness::click(d.w(), 1);
  ASSERT_TRUE(d.rendered());
  ASSERT_TRUE(waitUntil([&] { return renderer.sourcesMade() == 2; }));
  d.view->hide();
  d.view->show();
  ASSERT_TRUE(waitUntil([&] { return renderer.sourcesMade() == 3; }));
  harness::deliver();
  EXPECT_EQ(renderer.sourcesMade(), 3);
}

TEST(DevelopViewTest, TheNextPhotoShowsItsCachedImageThenItsRender) {
  Harness d(threeJpegs);
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.rendered());
  // The next photo's thumbnail is in memory; its render is held.
  const Photo& next = d.photos[1];
  QImage thumbnail(60, 40, QImage::Format_RGBA8888);
  thumbnail.fill(Qt::darkCyan);
  d.thumbnails.insert(thumbnail, pelorin::ImageKey(next), pelorin::imageCost(thumbnail));
  d.worker.hold();
  harness::click(d.w(), 1);
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::fallback; }));
  // The previous photo's preview is gone; the fallback counts as displayed, not as ready.
  EXPECT_FALSE(d.loader().preview());
  EXPECT_EQ(d.view->canvas()->picture().cacheKey(), thumbnail.cacheKey());
  EXPECT_EQ(d.w().displayedID(), next.id);
  EXPECT_EQ(d.w().readyID(), std::nullopt);
  // A slow render says so in the bar while the fallback shows.
  d.h.clock->advance(240ms);
  ASSERT_TRUE(waitUntil([&] { return d.view->bar()->isUpdating(); }));
  d.worker.open();
  ASSERT_TRUE(d.rendered());
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::preview; }));
  EXPECT_EQ(d.w().readyID(), next.id);
  EXPECT_FALSE(d.view->bar()->isUpdating());
}

TEST(DevelopViewTest, WithoutACachedImageASlowRenderShowsTheIndicator) {
  // An edited photo without a thumbnail file: nothing can stand in for its render.
  Harness d([](const std::filesystem::path& folder) {
    Photo edited = rampJpeg(folder, 1);
    edited.recipe.exposure = 0.5;
    return std::vector{edited};
  });
  d.worker.hold();
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(waitUntil([&] { return d.worker.count() == 1; }));
  d.h.clock->advance(239ms);
  harness::deliver();
  EXPECT_NE(d.view->content(), CanvasContent::loading);
  d.h.clock->advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::loading; }));
  EXPECT_EQ(d.view->loadingIndicator()->text(), QStringLiteral("正在显影"));
  d.worker.open();
  ASSERT_TRUE(d.rendered());
}

TEST(DevelopViewTest, FailuresShowTheirMessageAndRetryOrARemountBringsThePhotoBack) {
  Harness d(threeJpegs);
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.rendered());
  const std::filesystem::path path = d.current().path;
  const std::filesystem::path away = d.h.dir / "away.jpg";
  std::filesystem::rename(path, away);
  // The drive went away: a volume notification renders again.
  pelorin::VolumeMonitor volumes;
  QObject::connect(&volumes, &pelorin::VolumeMonitor::changed, d.view,
                   &pelorin::DevelopView::raiseRetry);
  Q_EMIT volumes.changed();
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::failure; }));
  pelorin::PreviewFailureView* failure = d.view->failureView();
  EXPECT_TRUE(failure->isOffline());
  EXPECT_EQ(failure->message()->text(), QStringLiteral("原片离线或无法读取"));
  EXPECT_FALSE(failure->relink()->isHidden());
  EXPECT_EQ(d.w().displayedID(), std::nullopt);
  EXPECT_TRUE(d.view->inspector()->isUnavailable());

  // Back again: "重试" shows it.
  std::filesystem::rename(away, path);
  failure->retry()->click();
  ASSERT_TRUE(d.rendered());
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::preview; }));
  EXPECT_EQ(d.w().readyID(), d.current().id);
}

TEST(DevelopViewTest, ADamagedOriginalIsAFailureThatIsNotOffline) {
  Harness d([](const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "broken.jpg";
    std::ofstream(path) << "not a picture at all";
    Photo photo(path);
    photo.id = fixtures::samplePhoto(1).id;
    return std::vector{photo};
  });
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::failure; }));
  EXPECT_FALSE(d.view->failureView()->isOffline());
  EXPECT_FALSE(d.view->failureView()->message()->text().isEmpty());
  EXPECT_EQ(d.w().readyID(), std::nullopt);
}

TEST(DevelopViewTest, NeighboursAreRenderedAheadOnlyAfterAFittedRender) {
  Harness d(threeJpegs);
  harness::click(d.w(), 1);
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.rendered());
  EXPECT_EQ(d.worker.count(), 1u);
  d.h.clock->advance(65ms);
  ASSERT_TRUE(waitUntil([&] { return d.worker.count() == 3; }));
  const std::vector<pelorin::PreviewRequest> jobs = d.worker.jobs();
  EXPECT_EQ(jobs[1].photo.id, d.photos[2].id);
  EXPECT_EQ(jobs[2].photo.id, d.photos[0].id);
  EXPECT_EQ(jobs[1].limit, 2304);

  // At 100 %, nothing is rendered ahead.
  d.w().setActualPixels(true);
  ASSERT_TRUE(d.rendered());
  const std::size_t full = d.worker.count();
  d.h.clock->advance(1s);
  harness::deliver();
  EXPECT_EQ(d.worker.count(), full);
}

TEST(DevelopViewTest, AnAppliedCropIsOneUndoStep) {
  Harness d(threeJpegs);
  ASSERT_TRUE(d.open());
  ASSERT_TRUE(d.rendered());
  harness::deliver();
  d.view->inspector()->cropTool()->button()->click();
  ASSERT_TRUE(d.w().cropping());
  const std::shared_ptr<pelorin::CropSession> session = d.w().cropping();
  // The crop editor shows the picture under the crop box and reads the original's size.
  ASSERT_TRUE(waitUntil([&] { return d.view->content() == CanvasContent::cropEditor; }));
  ASSERT_TRUE(waitUntil([&] { return session->inputSize().has_value(); }));
  EXPECT_EQ(*session->inputSize(), (ostrel::Size{600, 400}));
  Recipe framed = session->recipe();
  framed.left = 0.25;
  session->setRecipe(framed);
  d.w().finishCrop(session, true);
  EXPECT_FALSE(d.w().cropping());
  ASSERT_EQ(d.w().history().past.size(), 1u);
  EXPECT_EQ(d.current().recipe.left, 0.25);
}

} // namespace

namespace {

TEST(DevelopViewTest, TheLibraryWindowShowsTheDevelopScreenWhileDeveloping) {
  harness::Harness h;
  h.catalog(threeJpegs(h.dir.path()));
  const std::unique_ptr<harness::TestWorkspace> workspace = h.started();
  harness::click(*workspace, 0);
  pelorin::LibraryParts parts;
  pelorin::useDevelopScreen(parts, nullptr);
  support::TestWindow window({1376, 800});
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new pelorin::LibraryView(*workspace, parts, &window));
  ASSERT_TRUE(window.open());
  EXPECT_EQ(window.findChild<pelorin::DevelopView*>(), nullptr);
  workspace->setDeveloping(true);
  ASSERT_TRUE(waitUntil([&] { return window.findChild<pelorin::DevelopView*>() != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return workspace->readyID() == workspace->selection().focus(); }));
  workspace->setDeveloping(false);
  ASSERT_TRUE(waitUntil([&] { return window.findChild<pelorin::DevelopView*>() == nullptr; }));
  EXPECT_EQ(workspace->readyID(), std::nullopt);
}

} // namespace
