/*
 * Runs a PreviewWorker on JPEG files written to a temporary directory and checks what it renders,
 * remembers, refuses and skips. Requests go in through render or prefetch, the helpers block until
 * the answer is there, and the tests then compare it with what cached and memory() report.
 * Failures come back as exceptions: PreviewFailure for an original that cannot be shown,
 * ostrel::Cancelled for a caller that gave up. Where timing matters, the worker's beforeJob hook
 * leads into the fixture's gate, which holds a job until the test opens it.
 */
#include "pelorin/previews/PreviewWorker.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/JobGate.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/kit/Async.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <stop_token>

namespace {

namespace fs = std::filesystem;
using ostrel::Photo;
using pelorin::Preview;
using pelorin::PreviewFailure;
using pelorin::PreviewRequest;
using pelorin::PreviewWorker;

Preview rendered(PreviewWorker& worker, const PreviewRequest& request,
                 ostrel::CancelToken token = {}) {
  return fixtures::await(pelorin::Async::take(worker.render(request, std::move(token))));
}

// Returns once the attempt has ended, so a test can check the memory straight afterwards, even
// when nothing was rendered.
void prefetched(PreviewWorker& worker, const Photo& photo, int limit, bool original = false) {
  fixtures::await(pelorin::Async::take(worker.prefetch(photo, limit, original)));
}

// Other exception types pass through and fail the test by themselves. Without any exception the
// failure is recorded and a placeholder returned, so the caller's remaining checks still run.
template <class F> PreviewFailure failureOf(F call) {
  try {
    call();
  } catch (const PreviewFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no PreviewFailure";
  return PreviewFailure({}, {}, false);
}

class PreviewWorkerTest : public ::testing::Test {
protected:
  // The file is written before the Photo is made from it, so the stamp describes that file. A
  // second call with the same name overwrites the file, while a Photo made earlier keeps its old
  // stamp.
  Photo jpeg(const std::string& name, int width = 600, int height = 400) const {
    fs::create_directories((dir / name).parent_path());
    fixtures::JpegOptions options;
    options.exif.exposureTime = 0.004;
    options.exif.fNumber = 2.8;
    options.exif.focalLength = 35;
    options.exif.iso = 400;
    fixtures::writeJpeg(dir / name, fixtures::gradient(width, height), options);
    return Photo(dir / name);
  }

  PreviewWorker::Settings gated() {
    PreviewWorker::Settings settings;
    // The hook refers to the fixture's gate, so the worker must not outlive the fixture; a worker
    // local to the test body is destroyed first.
    settings.beforeJob = [this](const PreviewRequest& request) {
      gate.arrive(request.photo.name());
    };
    return settings;
  }

  fixtures::TempDir dir;
  fixtures::JobGate gate;
};

TEST_F(PreviewWorkerTest, RendersWithHistogramAndCaptureLineAndRemembersOnlyLimitedPreviews) {
  PreviewWorker worker;
  const Photo photo = jpeg("a.jpg");
  const PreviewRequest limited{photo, 256, 0, false};
  const Preview preview = rendered(worker, limited);
  // The long side shrinks from 600 to 256, and 400 × 256 / 600 = 170.67 rounds to 171.
  EXPECT_EQ(preview.image.size(), QSize(256, 171));
  // The decoded input's size as the renderer reports it.
  const ostrel::Size input = ostrel::Renderer::renderPreview(photo, 256).inputSize;
  EXPECT_EQ(preview.inputSize, QSizeF(input.width, input.height));
  // The exposure time of 0.004 s written by jpeg() reads as 1/250 s.
  EXPECT_EQ(preview.captureInfo, QString::fromUtf8("JPG    35 mm    ƒ/2.8    1/250 s    ISO 400"));
  for (const auto& channel : preview.histogram) {
    // Each pixel falls into one bin per channel, so the bins add up to the pixel count.
    EXPECT_EQ(std::accumulate(channel.begin(), channel.end(), 0), 256 * 171);
  }
  ASSERT_TRUE(worker.cached(limited));
  EXPECT_EQ(worker.memory().count(), 1u);

  const PreviewRequest full{photo, std::nullopt, 0, false};
  const Preview whole = rendered(worker, full);
  EXPECT_EQ(whole.image.size(), QSize(600, 400));
  // 600 px on the long side is above the histogram's limit: counted on a 512 × 341 copy.
  EXPECT_EQ(std::accumulate(whole.histogram[1].begin(), whole.histogram[1].end(), 0), 512 * 341);
  // A request without a limit leaves no entry, so the count stays at the one limited preview.
  EXPECT_FALSE(worker.cached(full));
  EXPECT_EQ(worker.memory().count(), 1u);
  // Rendered every time: never the same pixels twice.
  EXPECT_NE(rendered(worker, full).image.constBits(), whole.image.constBits());
}

TEST_F(PreviewWorkerTest, ARetryOnlyRequestIsServedFromMemoryWithItsOwnRequest) {
  PreviewWorker worker;
  const PreviewRequest first{jpeg("a.jpg"), 300, 0, false};
  const Preview made = rendered(worker, first);
  PreviewRequest again = first;
  again.retry = 1;
  EXPECT_FALSE(again == first);
  EXPECT_TRUE(again.matchesSource(first));

  const std::optional<Preview> remembered = worker.cached(again);
  ASSERT_TRUE(remembered);
  // The remembered preview carries the request now asked for, not the one that first made it.
  EXPECT_EQ(remembered->request.retry, 1);
  const Preview served = rendered(worker, again);
  EXPECT_EQ(served.image.constBits(), made.image.constBits()); // the very same pixels
  EXPECT_EQ(served.request.retry, 1);

  // Other catalog fields do not make another request; another recipe does.
  PreviewRequest rated = first;
  rated.photo.rating = 5;
  EXPECT_TRUE(rated == first);
  PreviewRequest edited = first;
  edited.photo.recipe.exposure = 0.5;
  EXPECT_FALSE(edited == first);
  EXPECT_FALSE(worker.cached(edited));
}

TEST_F(PreviewWorkerTest, FailuresSayWhetherTheOriginalIsOffline) {
  PreviewWorker worker;
  const Photo photo = jpeg("a.jpg");
  const PreviewRequest remembered{photo, 300, 0, false};
  // Fills the memory first, so that the loop below also covers an original that vanished after its
  // preview was remembered.
  rendered(worker, remembered);
  fs::rename(dir / "a.jpg", dir / "moved.jpg");
  // A remembered preview is not shown for an original that went away, nor is a fresh one made.
  for (const PreviewRequest& request :
       {remembered, PreviewRequest{photo, 200, 0, false}, PreviewRequest{photo, {}, 0, false}}) {
    const PreviewFailure failure = failureOf([&] { rendered(worker, request); });
    EXPECT_TRUE(failure.offline());
    EXPECT_EQ(failure.message(), "原片离线或无法读取");
    EXPECT_TRUE(failure.request() == request);
  }

  // A present, unchanged original that cannot be rendered is not offline.
  dir.write("broken.jpg", "no JPEG here");
  const PreviewFailure broken = failureOf([&] {
    rendered(worker, {Photo(dir / "broken.jpg"), 300, 0, false});
  });
  EXPECT_FALSE(broken.offline());
  EXPECT_EQ(broken.message(), "无法读取照片");
  // A changed original asks to be relinked.
  const Photo changed = jpeg("changed.jpg");
  // Rewrites the file under the same path, so the stamp held in the earlier Photo no longer
  // matches it.
  jpeg("changed.jpg", 500, 300);
  const PreviewFailure relink = failureOf([&] { rendered(worker, {changed, 300, 0, false}); });
  EXPECT_TRUE(relink.offline());
  EXPECT_EQ(relink.message(), "请重新关联原片");
}

TEST_F(PreviewWorkerTest, CancellationIsNotAFailureAndKeepsWhatWasRendered) {
  PreviewWorker worker(gated());
  const Photo photo = jpeg("a.jpg");
  std::stop_source before;
  before.request_stop();
  EXPECT_THROW(rendered(worker, {photo, 300, 0, false}, ostrel::CancelToken(before.get_token())),
               ostrel::Cancelled);
  EXPECT_EQ(worker.memory().count(), 0u);
  EXPECT_TRUE(gate.arrivals().empty()); // it never began

  // Cancelled while the render runs: the caller gets Cancelled, the preview stays remembered.
  for (const std::optional<int> limit : {std::optional<int>(300), std::optional<int>()}) {
    std::stop_source during;
    auto asked = worker.render({photo, limit, 0, false}, ostrel::CancelToken(during.get_token()));
    // Arrivals add up over both rounds, and the request cancelled beforehand added none: the
    // limited job is the first, the unlimited one the second.
    gate.waitForArrivals(limit ? 1 : 2);
    // The stop comes before the gate opens; the other way round, the job could finish before it
    // was cancelled.
    during.request_stop();
    gate.open();
    EXPECT_THROW(fixtures::await(pelorin::Async::take(std::move(asked))), ostrel::Cancelled);
    gate.close();
  }
  EXPECT_TRUE(worker.cached({photo, 300, 0, false}));
  // Both jobs ran, but the unlimited one is not remembered.
  EXPECT_EQ(worker.memory().count(), 1u);
}

TEST_F(PreviewWorkerTest, PrefetchSkipsNetworkVolumesRememberedPhotosAndPhotosWithoutStamp) {
  // The share is a network mount in the table the worker reads.
  const fs::path share = dir / "share";
  // The temporary stream closes at the end of this statement, so the table is complete before the
  // worker is made. Files outside the share fall under the ext4 root.
  std::ofstream(dir / "mountinfo")
      << "20 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      << "40 20 0:52 / " << share.string() << " rw,relatime - nfs4 nas:/photos rw\n";
  PreviewWorker::Settings settings;
  settings.mountTable = dir / "mountinfo";
  PreviewWorker worker(settings);

  prefetched(worker, jpeg("share/far.jpg"), 300);
  EXPECT_EQ(worker.memory().count(), 0u);

  Photo unstamped = jpeg("unstamped.jpg");
  unstamped.stamp.reset();
  prefetched(worker, unstamped, 300);
  EXPECT_EQ(worker.memory().count(), 0u);

  Photo near = jpeg("near.jpg");
  // An edited recipe keeps this entry apart from the original's preview requested further down.
  near.recipe.contrast = 0.4;
  prefetched(worker, near, 300);
  ASSERT_EQ(worker.memory().count(), 1u);
  const PreviewRequest edited{near, 300, 0, false};
  // Holding this image keeps its pixels allocated, so a new render could not land at the same
  // address and pass for the remembered one.
  const QImage first = worker.cached(edited)->image;
  prefetched(worker, near, 300); // already remembered: nothing is rendered again
  EXPECT_EQ(worker.cached(edited)->image.constBits(), first.constBits());

  // The original's preview is remembered under the unedited recipe.
  prefetched(worker, near, 300, true);
  Photo unedited = near;
  unedited.recipe = ostrel::Recipe();
  EXPECT_TRUE(worker.cached({unedited, 300, 0, true}));
  EXPECT_EQ(worker.memory().count(), 2u);

  // A file that is gone or cannot be rendered ends the prefetch quietly.
  fs::remove(dir / "near.jpg");
  Photo gone = near;
  // A recipe not yet remembered makes the prefetch miss the memory and turn to the missing file.
  gone.recipe.contrast = 0.1;
  prefetched(worker, gone, 300);
  EXPECT_EQ(worker.memory().count(), 2u);
}

} // namespace
