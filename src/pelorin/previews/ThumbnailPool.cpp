#include "pelorin/previews/ThumbnailPool.hpp"

#include "imaging/system/HeapSettings.hpp"

#include <algorithm>
#include <pthread.h>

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
  wake_.notify_all();
  burst_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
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
  QPromise<CachedThumbnail> promise;
  promise.start();
  QFuture<CachedThumbnail> future = promise.future();
  std::vector<Caller> callers;
  callers.push_back(Caller{std::move(promise), std::move(token)});
  if (callers.front().token.cancelled()) {
    answer(callers, {});
    return future;
  }
  ImageKey key(photo);
  std::vector<Caller> dropped;
  bool backlog = false;
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) {
      dropped = std::move(callers);
    } else {
      dropped = dropCancelledLocked();
      const auto known = known_.find(key);
      if (known != known_.end()) {
        Request& joined = *known->second;
        joined.callers.push_back(std::move(callers.front()));
        if (!joined.running) {
          waiting_.erase(joined.order);
          joined.order = ++nextOrder_;
          waiting_.emplace(joined.order, known->second);
        }
      } else {
        auto request =
            std::make_shared<Request>(Request{key, photo, std::move(callers), ++nextOrder_, false});
        waiting_.emplace(request->order, request);
        known_.emplace(std::move(key), std::move(request));
      }
      backlog = backlogLocked();
    }
  }
  answer(dropped, {});
  wake_.notify_one();
  if (backlog) {
    burst_.notify_one();
  }
  return future;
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
  return std::all_of(request.callers.begin(), request.callers.end(),
                     [](const Caller& caller) { return caller.token.cancelled(); });
}

void ThumbnailPool::answer(std::vector<Caller>& callers, const CachedThumbnail& result) {
  for (Caller& caller : callers) {
    caller.promise.addResult(result);
    caller.promise.finish();
  }
  callers.clear();
}

void ThumbnailPool::serve(bool burst) {
  // Outside the lock, before the first request (see prepareThreadHeap).
  imaging::prepareThreadHeap();
  for (;;) {
    RequestPtr request;
    std::vector<Caller> dropped;
    {
      std::unique_lock lock(mutex_);
      if (burst) {
        burst_.wait(lock, [this] { return stopping_ || backlogLocked(); });
      } else {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      }
      if (stopping_) {
        return;
      }
      dropped = dropCancelledLocked();
      if (!waiting_.empty() && (!burst || backlogLocked())) {
        const auto newest = std::prev(waiting_.end());
        request = newest->second;
        waiting_.erase(newest);
        request->running = true;
      }
    }
    answer(dropped, {});
    if (!request) {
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
      callers = std::move(request->callers);
      request->callers.clear();
      known_.erase(request->key);
    }
    answer(callers, result);
  }
}

} // namespace pelorin
