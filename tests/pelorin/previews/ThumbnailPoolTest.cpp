#include "pelorin/previews/ThumbnailPool.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using ostrel::Photo;
using pelorin::CachedThumbnail;
using pelorin::ThumbnailPool;

Photo photoNamed(const std::string& name) {
  Photo photo;
  photo.id = ostrel::Uuid::random();
  photo.path = "/photos/" + name;
  return photo;
}

// Work that records which photos it made, in order, and can be held at its start until the
// test lets it go on, so that later requests queue up behind it deterministically.
class Recorder {
public:
  ThumbnailPool::Work work() {
    return [this](const Photo& photo, const ThumbnailPool::Cancelled& cancelled) {
      std::unique_lock lock(mutex_);
      started_.push_back(photo.path);
      changed_.notify_all();
      changed_.wait(lock, [this] { return !holding_; });
      cancelledAtEnd_.push_back(cancelled());
      return CachedThumbnail{QImage(1, 1, QImage::Format_RGBA8888), true};
    };
  }

  void hold() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    const std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Waits until `count` pieces of work have started.
  void awaitStarted(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= count; });
  }
  std::vector<std::string> started() {
    const std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<bool> cancelledAtEnd() {
    const std::lock_guard lock(mutex_);
    return cancelledAtEnd_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  std::vector<std::string> started_;
  std::vector<bool> cancelledAtEnd_;
};

struct Caller {
  std::stop_source stop;
  ostrel::CancelToken token() const { return ostrel::CancelToken(stop.get_token()); }
};

TEST(ThumbnailPoolTest, NewestFirstJoinedOnceCancelledDropped) {
  Recorder recorder;
  recorder.hold();
  ThumbnailPool pool(1, recorder.work());
  const Photo a = photoNamed("a"), b = photoNamed("b"), c = photoNamed("c"), d = photoNamed("d"),
              e = photoNamed("e");
  Caller first, bCaller, bAgain, cCaller, dCaller, eCaller, aAgain;
  auto aFuture = pool.request(a, first.token());
  recorder.awaitStarted(1); // the one worker is busy with a
  auto bFuture = pool.request(b, bCaller.token());
  auto cFuture = pool.request(c, cCaller.token());
  auto dFuture = pool.request(d, dCaller.token());
  auto eFuture = pool.request(e, eCaller.token());
  auto bAgainFuture = pool.request(b, bAgain.token()); // joins b and moves it to the front
  auto aAgainFuture = pool.request(a, aAgain.token()); // joins the running a
  dCaller.stop.request_stop();                         // d's only caller leaves before it starts
  eCaller.stop.request_stop();
  auto eLater = pool.request(e, Caller().token()); // e is wanted again: a new, newest request
  recorder.release();

  for (auto* future : {&aFuture, &aAgainFuture, &bFuture, &bAgainFuture, &cFuture, &eLater}) {
    const CachedThumbnail result = future->result();
    EXPECT_FALSE(result.image.isNull());
    EXPECT_TRUE(result.available);
  }
  for (auto* future : {&dFuture, &eFuture}) {
    const CachedThumbnail result = future->result();
    EXPECT_TRUE(result.image.isNull());
    EXPECT_FALSE(result.available);
  }
  EXPECT_EQ(recorder.started(),
            (std::vector<std::string>{"/photos/a", "/photos/e", "/photos/b", "/photos/c"}));
}

// A batch is served as its asks one by one would be (later asks newer, the same photo joined, a
// cancelled caller answered empty), and its watcher sees every future before any is answered.
TEST(ThumbnailPoolTest, ABatchIsServedAsItsAsksAndWatchedBeforeAnswered) {
  Recorder recorder;
  recorder.hold();
  ThumbnailPool pool(1, recorder.work());
  const Photo a = photoNamed("a"), b = photoNamed("b"), c = photoNamed("c"), d = photoNamed("d");
  Caller first, bCaller, cCaller, dCaller, bAgain;
  auto aFuture = pool.request(a, first.token());
  recorder.awaitStarted(1); // the one worker is busy with a
  dCaller.stop.request_stop();
  const std::vector<ThumbnailPool::Ask> asks{
      {&b, bCaller.token()}, {&c, cCaller.token()}, {&d, dCaller.token()}, {&b, bAgain.token()}};
  int answeredWhenWatched = -1;
  const auto futures = pool.request(asks, [&](std::span<const QFuture<CachedThumbnail>> shown) {
    answeredWhenWatched = 0;
    for (const auto& future : shown) {
      answeredWhenWatched += future.isFinished() ? 1 : 0;
    }
  });
  recorder.release();

  // The cancelled ask is answered at once, the others only by the work.
  EXPECT_EQ(answeredWhenWatched, 0);
  ASSERT_EQ(futures.size(), asks.size());
  for (const std::size_t made : {0U, 1U, 3U}) {
    EXPECT_FALSE(futures[made].result().image.isNull()) << made;
  }
  EXPECT_TRUE(futures[2].result().image.isNull());
  EXPECT_FALSE(aFuture.result().image.isNull());
  EXPECT_EQ(recorder.started(),
            (std::vector<std::string>{"/photos/a", "/photos/b", "/photos/c"}));
}

TEST(ThumbnailPoolTest, WorkLearnsWhenEveryCallerHasLeft) {
  Recorder recorder;
  ThumbnailPool pool(1, recorder.work());
  const Photo a = photoNamed("a"), b = photoNamed("b");
  Caller one, two, three;

  // One of two callers leaves while the work runs: someone still waits.
  recorder.hold();
  auto first = pool.request(a, one.token());
  auto joined = pool.request(a, two.token());
  recorder.awaitStarted(1);
  one.stop.request_stop();
  recorder.release();
  EXPECT_FALSE(joined.result().image.isNull());
  first.waitForFinished();

  // The only caller leaves while the work runs: the work is told (and writes no file), and the
  // result still arrives.
  recorder.hold();
  auto running = pool.request(b, three.token());
  recorder.awaitStarted(2);
  three.stop.request_stop();
  recorder.release();
  EXPECT_FALSE(running.result().image.isNull());
  EXPECT_EQ(recorder.cancelledAtEnd(), (std::vector<bool>{false, true}));
}

TEST(ThumbnailPoolTest, BurstWorkersServeOnlyABacklog) {
  // One steady worker and two for bursts, which join while more than two requests wait.
  Recorder recorder;
  recorder.hold();
  ThumbnailPool pool(1, recorder.work(), 3);
  std::vector<QFuture<CachedThumbnail>> futures;
  futures.push_back(pool.request(photoNamed("a"), {}));
  recorder.awaitStarted(1);
  // Two waiting: the steady worker is busy and nobody else takes them.
  futures.push_back(pool.request(photoNamed("b"), {}));
  futures.push_back(pool.request(photoNamed("c"), {}));
  // A third and a fourth make a backlog, and the burst workers take the newest until two wait.
  futures.push_back(pool.request(photoNamed("d"), {}));
  futures.push_back(pool.request(photoNamed("e"), {}));
  recorder.awaitStarted(3);
  recorder.release();
  for (auto& future : futures) {
    EXPECT_FALSE(future.result().image.isNull());
  }
  // "b" and "c" were left to the steady worker, newest first.
  const std::vector<std::string> started = recorder.started();
  ASSERT_EQ(started.size(), 5U);
  EXPECT_EQ(started[0], "/photos/a");
  EXPECT_EQ(std::set<std::string>(started.begin() + 1, started.begin() + 3),
            (std::set<std::string>{"/photos/d", "/photos/e"}));
  EXPECT_EQ(std::vector<std::string>(started.begin() + 3, started.end()),
            (std::vector<std::string>{"/photos/c", "/photos/b"}));
  EXPECT_GE(ThumbnailPool::defaultBurstWorkers(), ThumbnailPool::defaultWorkers());
}

TEST(ThumbnailPoolTest, StoppingLeavesNoCallerWaiting) {
  Recorder recorder;
  recorder.hold();
  QFuture<CachedThumbnail> running, waiting;
  {
    ThumbnailPool pool(1, recorder.work());
    running = pool.request(photoNamed("a"), {});
    recorder.awaitStarted(1);
    waiting = pool.request(photoNamed("b"), {});
    recorder.release();
  }
  EXPECT_FALSE(running.result().image.isNull());
  // Made before the pool stopped, or answered with nothing: either way it has its answer.
  ASSERT_TRUE(waiting.isFinished());
  EXPECT_EQ(waiting.result().available, !waiting.result().image.isNull());
  EXPECT_GE(ThumbnailPool::defaultWorkers(), 1);
  EXPECT_LE(ThumbnailPool::defaultWorkers(), 4);
}

// The asking thread never waits for a worker holding the queue: its request goes through the
// inbox, and still gets its answer, joins the request for the same state (the work runs once),
// and is dropped when cancelled. The workers ask `cancelled` over and over until the test has
// asked for everything, which keeps the queue busy.
TEST(ThumbnailPoolTest, RequestsLeftInTheInboxAreServedJoinedAndDropped) {
  std::mutex mutex;
  std::map<std::string, int> made;
  std::atomic<bool> go = false;
  ThumbnailPool pool(
      2,
      [&](const Photo& photo, const ThumbnailPool::Cancelled& cancelled) {
        while (!go) {
          cancelled();
        }
        const std::lock_guard lock(mutex);
        ++made[photo.path];
        return CachedThumbnail{QImage(1, 1, QImage::Format_RGBA8888), true};
      },
      4);
  std::vector<Photo> photos;
  for (int i = 0; i < 200; ++i) {
    photos.push_back(photoNamed(std::to_string(i)));
  }
  const auto dropped = [](std::size_t i) { return i % 7 == 3; };
  struct Asked {
    QFuture<CachedThumbnail> future;
    std::size_t photo;
  };
  std::vector<Asked> asked;
  std::vector<std::unique_ptr<Caller>> callers;
  // Three rounds, and more until a request found the queue held (the workers spin from their
  // first request on, but a loaded machine may start them late).
  for (int round = 0; round < 3 || (pool.inboxed() == 0 && round < 2000); ++round) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      auto& caller = callers.emplace_back(std::make_unique<Caller>());
      asked.push_back({pool.request(photos[i], caller->token()), i});
      if (dropped(i)) {
        caller->stop.request_stop();
      }
    }
  }
  EXPECT_GT(pool.inboxed(), 0U);
  go = true;
  for (auto& [future, photo] : asked) {
    const CachedThumbnail result = future.result();
    EXPECT_TRUE(dropped(photo) || !result.image.isNull()) << photo;
  }
  const std::lock_guard lock(mutex);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    // Asked several times, made once; a cancelled one only if it had started already.
    EXPECT_EQ(made[photos[i].path], dropped(i) ? made[photos[i].path] : 1) << i;
    EXPECT_LE(made[photos[i].path], 1) << i;
  }
}

} // namespace
