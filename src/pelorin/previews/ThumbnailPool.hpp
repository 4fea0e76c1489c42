#pragma once

// Makes thumbnails on a few threads of their own. A grid asks for dozens of thumbnails at once
// and the user scrolls on before they are made, so requests are served in the order that shows
// the most useful ones first:
//
//   - the newest request goes first (what was asked last is what is on screen now);
//   - a request for a photo state (ImageKey) that is already waiting or being made joins it:
//     the work runs once and every caller gets its result; a waiting request asked again moves
//     to the front;
//   - a caller whose token is cancelled before the work starts gets (nothing, false) and is
//     dropped; a request whose callers have all gone is never started;
//   - once started, work runs to its end, and its callers get the result even if they cancelled
//     meanwhile (they ignore it); the work itself learns through `Cancelled` that nobody waits
//     any more and then writes no file.
//
// The asking thread (the GUI thread) never waits for a worker: when a worker holds the queue at
// that moment, the request is left in a lock-free inbox that the next worker to look at the
// queue moves into it, in the order asked.
//
// Each caller gets a future of its own, to be awaited with Async::take (which moves the result
// out, so callers must not share a future). The work must not throw; anything it throws counts
// as (nothing, false).

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/previews/ImageKey.hpp"

#include <QFuture>
#include <QImage>
#include <QPromise>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pelorin {

// A thumbnail, if one could be had, and whether the photo's original is available (present and
// unchanged since the catalog recorded it).
struct CachedThumbnail {
  QImage image;
  bool available = false;
};

class ThumbnailPool {
public:
  // True once every caller of the running request has cancelled.
  using Cancelled = std::function<bool()>;
  using Work = std::function<CachedThumbnail(const ostrel::Photo&, const Cancelled&)>;

  // Starts `workers` threads (at least one) that run `work` for the requests, and up to
  // `burstWorkers` threads in all, the others taking requests only while more than twice
  // `workers` of them wait (a first look at a folder of photos never seen), so that a backlog
  // uses the machine and the user's scrolling keeps the pool small.
  ThumbnailPool(int workers, Work work, int burstWorkers = 0);
  // Lets running work finish; requests not started yet end with (nothing, false).
  ~ThumbnailPool();
  ThumbnailPool(const ThumbnailPool&) = delete;
  ThumbnailPool& operator=(const ThumbnailPool&) = delete;

  QFuture<CachedThumbnail> request(const ostrel::Photo& photo, ostrel::CancelToken token);

  // One photo of a batch of requests.
  struct Ask {
    const ostrel::Photo* photo = nullptr;
    ostrel::CancelToken token;
  };
  // Requests for several photos at once, as a grid asks for the cells of a first paint: the queue
  // is taken once and the workers are woken once. Each ask is served as request() serves it,
  // later asks counting as newer; the futures come back in the order of the asks. `watch`, when
  // given, sees them before any worker can answer them: watchers set there are told every answer
  // by the worker that gives it, and the asking thread posts nothing itself.
  using Watch = std::function<void(std::span<const QFuture<CachedThumbnail>>)>;
  std::vector<QFuture<CachedThumbnail>> request(std::span<const Ask> asks, const Watch& watch = {});

  // How many requests found a worker at the queue and went through the inbox.
  std::size_t inboxed() const { return inboxed_.load(std::memory_order_relaxed); }

  // Half the cores, at most 4 and at least 1: thumbnails decode on one core each, and the
  // renderer spreads an edited photo's render over all cores anyway.
  static int defaultWorkers();
  // Every core but the one the GUI thread keeps, and never fewer than defaultWorkers().
  static int defaultBurstWorkers();

private:
  struct Caller {
    QPromise<CachedThumbnail> promise;
    ostrel::CancelToken token;
  };
  struct Request {
    ImageKey key;
    ostrel::Photo photo;
    std::vector<Caller> callers;
    std::uint64_t order = 0; // its place in `waiting_`; higher is newer
    bool running = false;
  };
  using RequestPtr = std::shared_ptr<Request>;
  // A request left by the asking thread while a worker held the queue.
  struct Inbound {
    ImageKey key;
    ostrel::Photo photo;
    Caller caller;
    std::uint64_t order = 0;
    Inbound* next = nullptr;
  };

  // A worker's loop; a burst worker takes a request only while the backlog lasts.
  void serve(bool burst);
  bool backlogLocked() const { return waiting_.size() > backlog_; }
  // Queues one caller: a new request, or one more caller of the request for the same state.
  void enqueueLocked(ImageKey key, const ostrel::Photo& photo, Caller caller,
                     std::uint64_t order);
  // Moves the inbox into the queue, oldest first.
  void drainInboxLocked();
  // Tells a steady worker, and with a backlog a burst worker, that the queue changed; every
  // worker of the kind for more than one new request.
  void wake(bool backlog, std::size_t requests);
  // Takes the cancelled callers out of the waiting requests, and the requests left without
  // callers out of the queue. Returns the callers, to be answered outside the lock.
  std::vector<Caller> dropCancelledLocked();
  bool allCancelled(const Request& request);
  static void answer(std::vector<Caller>& callers, const CachedThumbnail& result);

  Work work_;
  std::mutex mutex_;
  std::size_t backlog_ = 0;
  std::map<std::uint64_t, RequestPtr> waiting_;                  // by order, newest last
  std::unordered_map<ImageKey, RequestPtr, ImageKeyHash> known_; // waiting or running
  std::atomic<std::uint64_t> nextOrder_ = 0;
  std::atomic<Inbound*> inbox_ = nullptr; // newest first
  std::atomic<std::size_t> inboxed_ = 0;
  // waiting_.size() as of the last change, read without the lock to judge a backlog.
  std::atomic<std::size_t> waitingCount_ = 0;
  // Bumped whenever the workers of each kind may have something to do; they sleep on them
  // (a bump after a worker looked at the queue wakes it at once, so none is ever missed).
  std::atomic<std::uint32_t> steadyTurn_ = 0;
  std::atomic<std::uint32_t> burstTurn_ = 0;
  bool stopping_ = false;
  // Last, so that everything above exists before the threads start.
  std::vector<std::thread> threads_;
};

} // namespace pelorin
