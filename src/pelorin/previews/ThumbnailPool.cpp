#include "pelorin/previews/ThumbnailPool.hpp"

#include "imaging/system/HeapSettings.hpp"

#include <algorithm>
#include <iterator>
#include <pthread.h>
#include <utility>

namespace pelorin {

ThumbnailPool::ThumbnailPool(int workers, Work work, int burstWorkers) : work_(std::move(work)) {
  const int steady = std::max(workers, 1);
  const int count = std::max(burstWorkers, steady);
  backlog_ = 2 * static_cast<std::size_t>(steady);
  threads_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    threads_.emplace_back([this, burst = i >= steady] { serve(burst); });
    pthread_setname_np(threads_.back().native_handle(), "Thumbnails");
  }
}

ThumbnailPool::~ThumbnailPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  steadyTurn_.fetch_add(1, std::memory_order_release);
  burstTurn_.fetch_add(1, std::memory_order_release);
  steadyTurn_.notify_all();
  burstTurn_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
  drainInboxLocked(); // the workers are gone: nobody else holds the queue
  for (auto& [order, request] : waiting_) {
    answer(request->callers, {});
  }
}

int ThumbnailPool::defaultWorkers() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores / 2, 1, 4);
}

int ThumbnailPool::defaultBurstWorkers() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(cores - 1, defaultWorkers());
}

QFuture<CachedThumbnail> ThumbnailPool::request(const ostrel::Photo& photo,
                                                ostrel::CancelToken token) {
  const Ask ask{&photo, std::move(token)};
  return std::move(request(std::span(&ask, 1)).front());
}

std::vector<QFuture<CachedThumbnail>> ThumbnailPool::request(std::span<const Ask> asks,
                                                             const Watch& watch) {
  std::vector<QFuture<CachedThumbnail>> futures;
  futures.reserve(asks.size());
  std::vector<Caller> dropped;
  // The photos stay the caller's until they are queued (or left in the inbox).
  struct Queued {
    ImageKey key;
    const ostrel::Photo* photo;
    Caller caller;
    std::uint64_t order;
  };
  std::vector<Queued> queued;
  queued.reserve(asks.size());
  for (const Ask& ask : asks) {
    // Pending until answered, started only then: a watcher set before that is told nothing by
    // the asking thread (a started future posts its watcher two events at once).
    QPromise<CachedThumbnail> promise(
        QFutureInterface<CachedThumbnail>(QFutureInterfaceBase::Pending));
    futures.push_back(promise.future());
    Caller caller{std::move(promise), ask.token};
    if (caller.token.cancelled()) {
      dropped.push_back(std::move(caller));
      continue;
    }
    queued.push_back(Queued{ImageKey(*ask.photo), ask.photo, std::move(caller), ++nextOrder_});
  }
  if (watch) {
    watch(futures);
  }
  if (queued.empty()) {
    answer(dropped, {});
    return futures;
  }
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    // A worker holds the queue for a moment: leave the requests where the workers look next
    // rather than wait for it.
    for (Queued& one : queued) {
      auto* left =
          new Inbound{std::move(one.key), *one.photo, std::move(one.caller), one.order, nullptr};
      left->next = inbox_.load(std::memory_order_relaxed);
      while (!inbox_.compare_exchange_weak(left->next, left, std::memory_order_release,
                                           std::memory_order_relaxed)) {
      }
    }
    inboxed_.fetch_add(queued.size(), std::memory_order_relaxed);
    answer(dropped, {});
    wake(waitingCount_.load(std::memory_order_relaxed) + queued.size() > backlog_,
         queued.size());
    return futures;
  }
  bool backlog = false;
  if (stopping_) {
    for (Queued& one : queued) {
      dropped.push_back(std::move(one.caller));
    }
  } else {
    drainInboxLocked();
    std::vector<Caller> cancelled = dropCancelledLocked();
    std::move(cancelled.begin(), cancelled.end(), std::back_inserter(dropped));
    for (Queued& one : queued) {
      enqueueLocked(std::move(one.key), *one.photo, std::move(one.caller), one.order);
    }
    backlog = backlogLocked();
  }
  lock.unlock();
  answer(dropped, {});
  wake(backlog, queued.size());
  return futures;
}

void ThumbnailPool::enqueueLocked(ImageKey key, const ostrel::Photo& photo, Caller caller,
                                  std::uint64_t order) {
  const auto known = known_.find(key);
  if (known != known_.end()) {
    Request& joined = *known->second;
    joined.callers.push_back(std::move(caller));
    // Asked again: it moves to the front, unless a later ask already moved it further.
    if (!joined.running && order > joined.order) {
      waiting_.erase(joined.order);
      joined.order = order;
      waiting_.emplace(joined.order, known->second);
    }
  } else {
    std::vector<Caller> callers;
    callers.push_back(std::move(caller));
    auto request = std::make_shared<Request>(Request{key, photo, std::move(callers), order, false});
    waiting_.emplace(order, request);
    known_.emplace(std::move(key), std::move(request));
  }
  waitingCount_.store(waiting_.size(), std::memory_order_relaxed);
}

void ThumbnailPool::drainInboxLocked() {
  Inbound* newest = inbox_.exchange(nullptr, std::memory_order_acquire);
  // The inbox holds the newest first: turn it round to queue them as they were asked. Cancelled
  // callers are queued too, and dropped (answered outside the lock) like any other.
  Inbound* oldest = nullptr;
  while (newest != nullptr) {
    Inbound* next = std::exchange(newest->next, oldest);
    oldest = std::exchange(newest, next);
  }
  while (oldest != nullptr) {
    const std::unique_ptr<Inbound> inbound(oldest);
    oldest = inbound->next;
    enqueueLocked(std::move(inbound->key), inbound->photo, std::move(inbound->caller),
                  inbound->order);
  }
}

void ThumbnailPool::wake(bool backlog, std::size_t requests) {
  // One worker per request at most: several requests asked together wake every worker at once,
  // with one call.
  steadyTurn_.fetch_add(1, std::memory_order_release);
  if (requests > 1) {
    steadyTurn_.notify_all();
  } else {
    steadyTurn_.notify_one();
  }
  if (backlog) {
    burstTurn_.fetch_add(1, std::memory_order_release);
    if (requests > 1) {
      burstTurn_.notify_all();
    } else {
      burstTurn_.notify_one();
    }
  }
}

std::vector<ThumbnailPool::Caller> ThumbnailPool::dropCancelledLocked() {
  std::vector<Caller> dropped;
  for (auto entry = waiting_.begin(); entry != waiting_.end();) {
    std::vector<Caller>& callers = entry->second->callers;
    const auto kept =
        std::stable_partition(callers.begin(), callers.end(),
                              [](const Caller& caller) { return !caller.token.cancelled(); });
    std::move(kept, callers.end(), std::back_inserter(dropped));
    callers.erase(kept, callers.end());
    if (!callers.empty()) {
      ++entry;
      continue;
    }
    known_.erase(entry->second->key);
    entry = waiting_.erase(entry);
  }
  return dropped;
}

bool ThumbnailPool::allCancelled(const Request& request) {
  const std::lock_guard lock(mutex_);
  // A caller joining this request may still be in the inbox.
  drainInboxLocked();
  return std::all_of(request.callers.begin(), request.callers.end(),
                     [](const Caller& caller) { return caller.token.cancelled(); });
}

void ThumbnailPool::answer(std::vector<Caller>& callers, const CachedThumbnail& result) {
  for (Caller& caller : callers) {
    caller.promise.start();
    caller.promise.addResult(result);
    caller.promise.finish();
  }
  callers.clear();
}

void ThumbnailPool::serve(bool burst) {
  // Outside the lock, before the first request (see prepareThreadHeap).
  imaging::prepareThreadHeap();
  std::atomic<std::uint32_t>& turn = burst ? burstTurn_ : steadyTurn_;
  for (;;) {
    // Read before looking at the queue: anything asked after this bumps the turn, and the wait
    // below then returns at once.
    const std::uint32_t seen = turn.load(std::memory_order_acquire);
    RequestPtr request;
    std::vector<Caller> dropped;
    bool backlog = false;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      drainInboxLocked();
      dropped = dropCancelledLocked();
      if (!waiting_.empty() && (!burst || backlogLocked())) {
        const auto newest = std::prev(waiting_.end());
        request = newest->second;
        waiting_.erase(newest);
        request->running = true;
      }
      waitingCount_.store(waiting_.size(), std::memory_order_relaxed);
      backlog = backlogLocked();
    }
    if (backlog && !burst) {
      // Requests left in the inbox made a backlog that nobody has told the burst workers of.
      burstTurn_.fetch_add(1, std::memory_order_release);
      burstTurn_.notify_all();
    }
    answer(dropped, {});
    if (!request) {
      turn.wait(seen, std::memory_order_acquire);
      continue;
    }
    CachedThumbnail result;
    try {
      result = work_(request->photo, [this, &request] { return allCancelled(*request); });
    } catch (...) {
      result = {};
    }
    std::vector<Caller> callers;
    {
      const std::lock_guard lock(mutex_);
      drainInboxLocked(); // callers who joined meanwhile get this result too
      callers = std::move(request->callers);
      request->callers.clear();
      known_.erase(request->key);
    }
    answer(callers, result);
  }
}

} // namespace pelorin
