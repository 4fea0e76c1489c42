// The upload's processing end to end over real TLS against the stand-in: generated originals
// rendered and uploaded, real queue files, the journal judging every request. Destinations,
// reuse, the failure table through hostile rules, progress, pause and sign-out mid-transfer.
#include "ProcessingHarness.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/account/JsonBody.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Objects.hpp"
#include "standin/store/Uploads.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using accounttest::failureOf;
using pelorin::CloudUpload;
using pelorin::UploadBatch;
using pelorin::UploadState;
using namespace std::chrono_literals;

class UploadProcessingTest : public uploadtest::ProcessingTest {};

using uploadtest::localRender;
using uploadtest::localRenderWith;

TEST_F(UploadProcessingTest, ThreePhotosGoToThePrivateLibrary) {
  const auto photos = originals(3);
  EXPECT_EQ(upload(photos), "(none)");
  EXPECT_EQ(queue().phase(), "已存入私人图库 · 3 张");
  EXPECT_FALSE(queue().state().batch);
  EXPECT_FALSE(queue().running());
  EXPECT_FALSE(queue().percent());
  EXPECT_EQ(onDisk().encode(), queue().state().encode());
  EXPECT_EQ(onDisk().links.size(), 3u);
  expectLinked(photos);
  EXPECT_EQ(count("POST", "/api/upload/init"), 3u);
  EXPECT_EQ(count("PUT"), 3u);
  EXPECT_EQ(count("POST", "/api/upload/complete"), 3u);
  EXPECT_EQ(count("POST", "/api/memories"), 0u);
  // Each transfer has a transport of its own; every one after the first resumes the TLS session
  // the storage host gave before, instead of a full handshake.
  std::vector<bool> resumed;
  for (const auto& entry : standin().journal().entries()) {
    if (entry.method == "PUT") {
      resumed.push_back(entry.resumedSession);
    }
  }
  EXPECT_EQ(resumed, (std::vector<bool>{false, true, true}));

  // The same photos again: reused, nothing sent but the checks.
  EXPECT_EQ(upload(photos), "(none)");
  EXPECT_EQ(queue().phase(), "已存入私人图库 · 3 张");
  EXPECT_EQ(count("POST", "/api/upload/init"), 3u);
  EXPECT_EQ(count("PUT"), 3u);
  EXPECT_EQ(count("GET", "/api/photos/*"), 3u);
}

TEST_F(UploadProcessingTest, ATitleMakesOneMemoryInOrderAlsoOfReusedPhotos) {
  const auto photos = originals(3);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(upload(photos, "  海边  "), "(none)");
    EXPECT_EQ(queue().phase(), "已创建私人回忆 · 3 张");
    EXPECT_FALSE(onDisk().batch);
  }
  const UploadState state = onDisk();
  std::vector<std::string> ids;
  for (const ostrel::Photo& photo : photos) {
    ids.push_back(state.links.find(photo.id.text())->photoID);
  }
  const auto created = standin().journal().entriesFor("/api/memories");
  ASSERT_EQ(created.size(), 2u);
  for (const auto& entry : created) {
    EXPECT_EQ(entry.body, R"({"title":"海边","visibility":"PRIVATE","photoIds":[")" + ids[0] +
                              R"(",")" + ids[1] + R"(",")" + ids[2] + R"("],"coverPhotoId":")" +
                              ids[0] + R"("})");
  }
  // The second round reused every photo.
  EXPECT_EQ(count("PUT"), 3u);
}

TEST_F(UploadProcessingTest, ADestinationGetsEachPhotoOnce) {
  const auto photos = originals(3);
  const auto destination = memory("m-trip");
  EXPECT_EQ(upload(photos, "", destination), "(none)");
  EXPECT_EQ(queue().phase(), "已添加到「旅行 m-trip」");
  const UploadState state = onDisk();
  std::vector<std::string> ids;
  for (const ostrel::Photo& photo : photos) {
    ids.push_back(state.links.find(photo.id.text())->photoID);
  }
  EXPECT_EQ(memoryPhotos("m-trip"), ids);
  EXPECT_EQ(count("GET", "/api/memories/m-trip/photos"), 1u);
  EXPECT_EQ(count("POST", "/api/memories/m-trip/photos"), 1u);
  expectLinked(photos);
}

TEST_F(UploadProcessingTest, APublishedPhotoIsUploadedAgainAndItsLinkReplaced) {
  const auto photos = originals(2);
  EXPECT_EQ(upload(photos), "(none)");
  const pelorin::UploadLink first = *onDisk().links.find(photos[0].id.text());
  const pelorin::JsonBody::Object publish{{"revisionId", *first.revision},
                                          {"expectedPublishedRevisionId", nullptr}};
  fixtures::await(account().write(
      QString::fromStdString("/api/photos/" + first.photoID + "/publish"), "POST", publish));

  EXPECT_EQ(upload(photos), "(none)");
  const pelorin::UploadLink again = *onDisk().links.find(photos[0].id.text());
  EXPECT_NE(again.photoID, first.photoID);
  EXPECT_EQ(again.digest, first.digest);
  EXPECT_EQ(count("PUT"), 3u);
  expectLinked(photos);
}

// A hostile rule and what the run ends with.
struct FailureCase {
  const char* name;
  std::vector<std::string> rules;
  std::string outcome;
  std::size_t inits;
  std::size_t renewals;
  std::size_t puts;
};

class UploadFailureTest : public UploadProcessingTest,
                          public testing::WithParamInterface<FailureCase> {};

TEST_P(UploadFailureTest, EndsAsExpected) {
  const FailureCase& row = GetParam();
  for (const std::string& rule : row.rules) {
    hostile(rule);
  }
  EXPECT_EQ(upload({original(0)}), row.outcome);
  EXPECT_EQ(count("POST", "/api/upload/init"), row.inits);
  EXPECT_EQ(count("POST", "/api/upload/renew"), row.renewals);
  EXPECT_EQ(count("PUT"), row.puts);
  EXPECT_FALSE(queue().percent());
  EXPECT_FALSE(queue().transferID());
  if (row.outcome == "(none)") {
    EXPECT_FALSE(onDisk().batch);
  } else {
    EXPECT_EQ(onDisk().encode(), queue().state().encode());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UploadFailureTest,
    testing::Values(
        FailureCase{"PutRefusedOnce", {"method=PUT status=403"}, "(none)", 1, 1, 2},
        FailureCase{
            "PutRefusedTwice", {"method=PUT status=403 times=2"}, "成片上传失败（403）", 1, 1, 2},
        FailureCase{"ServerError", {"method=PUT status=500"}, "成片上传失败（500）", 1, 0, 1},
        FailureCase{"StartRefused",
                    {"path=/api/upload/init status=500"},
                    "500 " + pelorin::AccountResponseError::statusMessage(500),
                    1,
                    0,
                    0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(UploadProcessingTest, ARenewalRefusedStartsOverWithoutTheSession) {
  // A first run leaves a ticket whose transfer never ended.
  hostile("method=PUT hang");
  queue().setTransferTimeout(200ms);
  EXPECT_EQ(upload({original(0)}), "照片传输中断，请重试");
  standin().hostile().clear();

  // The renewal is refused: one new start without the session; its refused transfer is final.
  hostile("path=/api/upload/renew status=400");
  hostile("method=PUT status=403 times=0");
  // (The hanging transfer is journaled only when the stand-in stops.)
  const std::size_t putsBefore = count("PUT");
  EXPECT_EQ(resume(), "成片上传失败（403）");
  const auto inits = standin().journal().entriesFor("/api/upload/init");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_NE(inits[1].body.find("\"clientUploadId\""), std::string::npos);
  EXPECT_EQ(inits[1].body.find("uploadSessionId"), std::string::npos);
  EXPECT_EQ(count("POST", "/api/upload/renew"), 1u);
  EXPECT_EQ(count("PUT") - putsBefore, 1u);
}

TEST_F(UploadProcessingTest, ARedirectIsNeverFollowed) {
  hostile("method=PUT status=307 location=https://api.pelorin.test/api/elsewhere");
  EXPECT_EQ(upload({original(0)}), "成片上传失败（307）");
  EXPECT_EQ(count("GET", "/api/elsewhere"), 0u);
  EXPECT_EQ(count("PUT", "/api/elsewhere"), 0u);
}

TEST_F(UploadProcessingTest, AConfirmationNotFoundIsTransferredAgainNextRun) {
  hostile("path=/api/upload/complete status=404 body=%7B%22error%22%3A%22照片尚未上传%22%7D");
  const auto photos = originals(1);
  EXPECT_EQ(upload(photos), "404 照片尚未上传");
  const UploadState failed = onDisk();
  ASSERT_TRUE(failed.batch && failed.batch->pending);
  EXPECT_FALSE(failed.batch->pending->transferred);

  // The next run renders and renews; the storage does hold the bytes (the 404 was the rule's),
  // so the renewal says they arrived and only the confirmation follows.
  EXPECT_EQ(resume(), "(none)");
  EXPECT_EQ(count("POST", "/api/upload/init"), 1u);
  EXPECT_EQ(count("POST", "/api/upload/renew"), 1u);
  EXPECT_EQ(count("PUT"), 1u);
  EXPECT_EQ(count("POST", "/api/upload/complete"), 2u);
  expectLinked(photos);
}

TEST_F(UploadProcessingTest, AStalledTransferIsInterrupted) {
  hostile("method=PUT hang");
  queue().setTransferTimeout(300ms);
  EXPECT_EQ(upload({original(0)}), "照片传输中断，请重试");
  ASSERT_TRUE(onDisk().batch->pending);
  EXPECT_FALSE(onDisk().batch->pending->transferred);
}

// The rendered size limit, with an encoder that pads a real JPEG to `size` bytes.
TEST_F(UploadProcessingTest, TheSizeLimitIsOneHundredMebibytes) {
  for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
    const std::size_t size = CloudUpload::largestJpeg + extra;
    queue().setEncoder([size](const ostrel::Photo& photo, const ostrel::CancelToken&) {
      std::string jpeg = localRender(photo);
      jpeg.resize(size, '\0');
      return jpeg;
    });
    const std::size_t before = count("POST", "/api/upload/init");
    EXPECT_EQ(upload({original(static_cast<int>(extra))}), extra ? "成片超过 100 MB" : "(none)");
    EXPECT_EQ(count("POST", "/api/upload/init") - before, extra ? 0u : 1u);
    if (extra) {
      EXPECT_EQ(queue().phase(), "正在显影 · DSC_101.JPG");
    }
  }
}

TEST_F(UploadProcessingTest, AnUnconfirmedMemoryLeavesItsAttemptSaved) {
  hostile("path=/api/memories status=200 "
          "body=%7B%22success%22%3Afalse%2C%22memory%22%3A%7B%22id%22%3A%22%22%7D%7D");
  EXPECT_EQ(upload(originals(2), "海边"), "未能确认回忆状态");
  const UploadState state = onDisk();
  ASSERT_TRUE(state.batch);
  EXPECT_TRUE(state.batch->memoryAttempted);
  EXPECT_EQ(state.batch->ids.size(), 2u);
  EXPECT_EQ(queue().phase(), "正在创建私人回忆");
}

TEST_F(UploadProcessingTest, ADestinationThatRefusesStopsEveryRun) {
  const auto destination = memory("m-closed");
  hostile("method=GET path=/api/memories/m-closed/photos times=0 status=200 "
          "body=%7B%22canAppend%22%3Afalse%7D");
  EXPECT_EQ(upload(originals(1), "", destination), "这段回忆暂时不能添加照片");
  EXPECT_EQ(count("POST", "/api/upload/init"), 0u);
  EXPECT_EQ(queue().phase(), "正在核对回忆");
  EXPECT_EQ(resume(), "这段回忆暂时不能添加照片");
}

TEST_F(UploadProcessingTest, AServiceWithoutAppendingSaysSo) {
  const auto destination = memory("m-old");
  hostile("method=POST path=/api/memories/m-old/photos status=405");
  EXPECT_EQ(upload(originals(1), "", destination), "当前云服务暂不支持追加照片");
  // Everything is uploaded; the next run checks and appends again.
  EXPECT_EQ(onDisk().batch->ids.size(), 1u);
  EXPECT_EQ(resume(), "(none)");
  EXPECT_EQ(count("GET", "/api/memories/m-old/photos"), 2u);
  EXPECT_EQ(memoryPhotos("m-old").size(), 1u);
}

TEST_F(UploadProcessingTest, ARenderThatChangedStopsUntilThePhotoIsSkipped) {
  auto photos = originals(2);
  // The first transfer never ends: the ticket is saved, the bytes are not.
  hostile("method=PUT hang");
  queue().setTransferTimeout(200ms);
  EXPECT_EQ(upload(photos), "照片传输中断，请重试");
  ASSERT_TRUE(onDisk().batch->pending);
  standin().hostile().clear();

  // Other pixels in a file of the same size and time.
  const auto time = std::filesystem::last_write_time(photos[0].path);
  writePadded(photos[0].path, fixtures::photoLike(96, 64, 77),
              std::filesystem::file_size(photos[0].path));
  std::filesystem::last_write_time(photos[0].path, time);
  EXPECT_EQ(resume(), "成片已变化，请移除任务后重新上传");
  EXPECT_EQ(count("POST", "/api/upload/renew"), 0u);

  fixtures::await(queue().skipCurrent());
  EXPECT_EQ(resume(), "(none)");
  EXPECT_EQ(queue().phase(), "已存入私人图库 · 1 张");
  expectLinked({photos[1]});
}

TEST_F(UploadProcessingTest, AHeldTransferIsPausedThenConfirmedWithoutAnotherPut) {
  const std::size_t rule = standin().hostile().add(standin::parseHostileRule("method=PUT hold"));
  const auto photos = originals(1);
  fixtures::await(queue().start(photos, ""));
  std::stop_source pause;
  QCoro::Task<> running = queue().run({}, ostrel::CancelToken(pause.get_token()));
  ASSERT_TRUE(support::waitUntil([&] { return standin().hostile().waitHeld(rule, 1, 0ms); }));
  pause.request_stop();
  EXPECT_EQ(failureOf(std::move(running)), "(cancelled)");
  EXPECT_FALSE(queue().percent());
  EXPECT_FALSE(queue().transferID());
  ASSERT_TRUE(onDisk().batch->pending);
  EXPECT_FALSE(onDisk().batch->pending->transferred);

  // The storage took the bytes after all: the renewal says so, and only the confirmation is left.
  const std::string key = onDisk().batch->pending->objectKey;
  standin().hostile().release(rule, 1);
  ASSERT_TRUE(support::waitUntil([&] {
    return standin().store().read([&](standin::Database& database) {
      const auto attempt = standin::uploadAttemptByKey(database, key);
      return attempt && attempt->transferred;
    });
  }));
  EXPECT_EQ(resume(), "(none)");
  EXPECT_EQ(count("PUT"), 1u);
  EXPECT_EQ(count("POST", "/api/upload/renew"), 1u);
  expectLinked(photos);
}

TEST_F(UploadProcessingTest, ASignOutMidTransferCancelsIt) {
  const std::size_t rule = standin().hostile().add(standin::parseHostileRule("method=PUT hold"));
  fixtures::await(queue().start(originals(2), ""));
  QCoro::Task<> running = queue().run();
  ASSERT_TRUE(support::waitUntil([&] { return standin().hostile().waitHeld(rule, 1, 0ms); }));
  fixtures::await(account().clearSession(false));
  EXPECT_EQ(failureOf(std::move(running)), "(cancelled)");
  EXPECT_FALSE(queue().running());
  EXPECT_FALSE(queue().percent());
  const UploadState saved = onDisk();
  ASSERT_TRUE(saved.batch && saved.batch->pending);
  EXPECT_FALSE(saved.batch->pending->transferred);
  standin().hostile().clear();
}

TEST_F(UploadProcessingTest, ProgressRisesToTheEndAndStopsWithIt) {
  hostile("method=PUT throttle=1 times=0");
  const auto photo = original(0, 1600, 1200);
  std::vector<int> seen;
  QObject::connect(&queue(), &CloudUpload::percentChanged, &queue(), [&] {
    if (queue().percent()) {
      seen.push_back(*queue().percent());
    }
  });
  EXPECT_EQ(upload({photo}), "(none)");
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  EXPECT_FALSE(queue().percent());
  // Nothing arrives after the end.
  const std::size_t ended = seen.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), ended);
}

TEST_F(UploadProcessingTest, APauseMidBodyEndsTheTransfer) {
  hostile("method=PUT throttle=5 times=0");
  const auto photos = std::vector{original(0, 1600, 1200)};
  fixtures::await(queue().start(photos, ""));
  std::stop_source pause;
  QCoro::Task<> running = queue().run({}, ostrel::CancelToken(pause.get_token()));
  ASSERT_TRUE(support::waitUntil([&] { return queue().percent().value_or(0) >= 20; }));
  pause.request_stop();
  EXPECT_EQ(failureOf(std::move(running)), "(cancelled)");
  EXPECT_FALSE(queue().percent());
  const UploadState paused = onDisk();
  ASSERT_TRUE(paused.batch && paused.batch->pending);
  EXPECT_FALSE(paused.batch->pending->transferred);
  EXPECT_EQ(count("POST", "/api/upload/complete"), 0u);

  // The next run renders the same bytes, renews and sends them whole.
  standin().hostile().clear();
  EXPECT_EQ(resume(), "(none)");
  EXPECT_EQ(count("POST", "/api/upload/renew"), 1u);
  expectLinked(photos);
}

// The next photo is rendered while the current one is confirmed: with the first confirmation
// held by the service, the second photo's encoder runs. Each photo is still rendered once, in
// order, and both end up stored and linked.
TEST_F(UploadProcessingTest, TheNextPhotoRendersWhileTheCurrentOneIsConfirmed) {
  const std::size_t rule =
      standin().hostile().add(standin::parseHostileRule("path=/api/upload/complete hold"));
  const auto photos = originals(2);
  std::mutex mutex;
  std::vector<std::string> rendered;
  queue().setEncoder([&](const ostrel::Photo& photo, const ostrel::CancelToken& token) {
    {
      const std::lock_guard lock(mutex);
      rendered.push_back(photo.path);
    }
    return localRenderWith(photo, token);
  });
  const auto renders = [&] {
    const std::lock_guard lock(mutex);
    return rendered;
  };
  fixtures::await(queue().start(photos, ""));
  QCoro::Task<> running = queue().run();
  ASSERT_TRUE(support::waitUntil([&] { return standin().hostile().waitHeld(rule, 1, 0ms); }));
  ASSERT_TRUE(support::waitUntil([&] { return renders().size() == 2; }));
  EXPECT_EQ(queue().phase(), "正在确认 · DSC_100.jpg");
  EXPECT_EQ(onDisk().batch->ids.size(), 0u);
  standin().hostile().release(rule, 1);
  EXPECT_EQ(failureOf(std::move(running)), "(none)");
  EXPECT_EQ(renders(), (std::vector<std::string>{photos[0].path, photos[1].path}));
  EXPECT_EQ(count("PUT"), 2u);
  expectLinked(photos);
}

// A confirmation that fails while the next photo renders ahead stops that render, and the run
// ends only once it has ended: no render outlives its run.
TEST_F(UploadProcessingTest, AFailedConfirmationStopsTheRenderAhead) {
  hostile("path=/api/upload/complete status=404 body=%7B%22error%22%3A%22照片尚未上传%22%7D");
  const auto photos = originals(2);
  std::atomic<int> active{0};
  std::atomic<bool> stopped{false};
  queue().setEncoder([&](const ostrel::Photo& photo, const ostrel::CancelToken& token) {
    if (photo.id == photos[0].id) {
      return localRender(photo);
    }
    // The second photo renders until it is stopped.
    ++active;
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, token.stopToken(), [] { return false; });
    stopped = true;
    --active;
    throw ostrel::Cancelled();
  });
  EXPECT_EQ(upload(photos), "404 照片尚未上传");
  EXPECT_TRUE(stopped);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(queue().phase(), "正在确认 · DSC_100.jpg");
  const UploadState failed = onDisk();
  ASSERT_TRUE(failed.batch && failed.batch->pending);
  EXPECT_FALSE(failed.batch->pending->transferred);
  EXPECT_TRUE(failed.batch->ids.empty());
}

// A pause during the render of a 24 MP original stops the render itself: the encoder, handed the
// run's token, gives up with Cancelled instead of finishing the JPEG, and the run ends with it.
TEST_F(UploadProcessingTest, APauseDuringTheRenderStopsTheEncoder) {
  const std::filesystem::path path = originals_.path() / "DSC_24MP.JPG";
  fixtures::writeJpeg(path, fixtures::gradient(6000, 4000));
  ostrel::Photo photo(path);
  photo.recipe.exposure = 0.3;
  photo.recipe.setAngle(2);
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> stopped{false};
  queue().setEncoder([&](const ostrel::Photo& rendered, const ostrel::CancelToken& token) {
    started = true;
    try {
      std::string jpeg = localRenderWith(rendered, token);
      finished = true;
      return jpeg;
    } catch (const ostrel::Cancelled&) {
      stopped = true;
      throw;
    }
  });
  fixtures::await(queue().start({photo}, ""));
  std::stop_source pause;
  QCoro::Task<> running = queue().run({}, ostrel::CancelToken(pause.get_token()));
  ASSERT_TRUE(support::waitUntil([&] { return started.load(); }));
  pause.request_stop();
  EXPECT_EQ(failureOf(std::move(running)), "(cancelled)");
  // The run ended only once the encoder had stopped, short of a JPEG.
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(finished);
  EXPECT_EQ(queue().phase(), "正在显影 · DSC_24MP.JPG");
  EXPECT_EQ(count("POST", "/api/upload/init"), 0u);
}

} // namespace
