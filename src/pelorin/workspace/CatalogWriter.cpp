#include "pelorin/workspace/CatalogWriter.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/workspace/CatalogLease.hpp"

#include <QPromise>
#include <algorithm>
#include <future>
#include <optional>
#include <utility>

namespace pelorin {

using ostrel::Photo;

struct CatalogWriter::State {
  std::unique_ptr<CatalogLease> lease;
  std::unique_ptr<ostrel::Library> connection;
  // Set by a failed write; cleared by a successful fetch.
  bool needsReload = false;
  // What a prefetch read (or its failure), until the next operation.
  std::optional<std::vector<Photo>> prefetched;
  std::exception_ptr prefetchFailure;

  // The open catalog: the lease first (once taken it is kept, even when opening the catalog
  // fails, and the next operation tries again), then the store. Every operation comes through
  // here, so a prefetched read is dropped as soon as anything else may have changed the catalog.
  ostrel::Library& access(const std::filesystem::path& url, bool exclusive) {
    prefetched.reset();
    prefetchFailure = nullptr;
    if (connection) {
      return *connection;
    }
    if (exclusive && !lease) {
      lease = std::make_unique<CatalogLease>(url);
    }
    connection = std::make_unique<ostrel::Library>(url);
    return *connection;
  }

  // Whether a prefetch is waiting; when it is, gives its records or throws its failure.
  std::optional<std::vector<Photo>> takePrefetched() {
    std::optional<std::vector<Photo>> taken = std::move(prefetched);
    prefetched.reset();
    if (const std::exception_ptr failure = std::exchange(prefetchFailure, nullptr)) {
      std::rethrow_exception(failure);
    }
    return taken;
  }

  void refuseWhileReloadNeeded(const char* message) const {
    if (needsReload) {
      throw ostrel::OstrelError(message);
    }
  }
};

namespace {

// Checks every relinked original before any of them is saved; the first unusable one refuses
// the relink, naming its file.
void checkRelinked(const std::vector<Photo>& photos) {
  for (const Photo& photo : photos) {
    try {
      photo.checkOriginal();
    } catch (const std::exception& error) {
      throw UnavailableRelink(photo.name() + " \u00B7 " + error.what());
    }
  }
}

// Adds a later save's records to a waiting save: a photo already there takes the newer record in
// its place, the others follow in their order.
void join(std::vector<Photo>& waiting, std::vector<Photo> later) {
  for (Photo& photo : later) {
    const auto same = std::find_if(waiting.begin(), waiting.end(),
                                   [&](const Photo& queued) { return queued.id == photo.id; });
    if (same != waiting.end()) {
      *same = std::move(photo);
    } else {
      waiting.push_back(std::move(photo));
    }
  }
}

// Whether two saves hold records of the same photos, in the same order.
bool samePhotos(const std::vector<Photo>& one, const std::vector<Photo>& other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                    [](const Photo& a, const Photo& b) { return a.id == b.id; });
}

} // namespace

CatalogWriter::CatalogWriter(std::filesystem::path url, bool exclusive)
    : url_(std::move(url)), exclusive_(exclusive), state_(std::make_unique<State>()),
      io_("pelorin-catalog") {}

CatalogWriter::~CatalogWriter() = default;

void CatalogWriter::seal() {
  const std::lock_guard lock(waiting_);
  joinable_.reset();
}

template <class F> auto CatalogWriter::submit(F job) {
  seal();
  return Async::take(io_.submit(std::move(job)));
}

QCoro::Task<std::vector<Photo>> CatalogWriter::fetch(std::vector<Photo> merging,
                                                     std::vector<Photo> relinking,
                                                     std::unordered_set<ostrel::Uuid> removing) {
  return submit([this, merging = std::move(merging), relinking = std::move(relinking),
                 removing = std::move(removing)] {
    State& state = *state_;
    if (!merging.empty() || !relinking.empty() || !removing.empty()) {
      state.refuseWhileReloadNeeded("请重新打开图库后再试");
    } else if (std::optional<std::vector<Photo>> read = state.takePrefetched()) {
      state.needsReload = false;
      return std::move(*read);
    }
    ostrel::Library& library = state.access(url_, exclusive_);
    if (!removing.empty()) {
      library.removeReferences(removing);
    }
    if (!merging.empty()) {
      library.merge(merging);
    }
    if (!relinking.empty()) {
      checkRelinked(relinking);
      library.save(relinking);
    }
    std::vector<Photo> photos = library.all();
    state.needsReload = false;
    return photos;
  });
}

void CatalogWriter::prefetch(std::optional<FirstRows> first) {
  seal();
  std::shared_ptr<QPromise<std::vector<Photo>>> early;
  if (first) {
    early = std::make_shared<QPromise<std::vector<Photo>>>();
    early->start();
    firstRows_ = early->future();
  }
  io_.post([this, first, early]() noexcept {
    State& state = *state_;
    std::vector<Photo> firstPhotos;
    try {
      ostrel::Library& library = state.access(url_, exclusive_);
      if (first) {
        try {
          firstPhotos = library.end(first->count, first->fromEnd);
        } catch (const std::exception&) {
          // No first screen; all() reads the same records next and reports their failure.
        }
        early->addResult(std::move(firstPhotos));
        early->finish();
      }
      std::vector<Photo> photos = library.all();
      state.prefetched = std::move(photos);
    } catch (...) {
      state.prefetchFailure = std::current_exception();
    }
    if (early && !early->future().isFinished()) {
      // Opening the catalog failed: the fetch that follows reports it.
      early->addResult(std::vector<Photo>());
      early->finish();
    }
  });
}

std::optional<CatalogWriter::FirstRows> CatalogWriter::firstScreen(const DeskPreferences& stored) {
  if (stored.order != ostrel::PhotoOrder::added) {
    return std::nullopt;
  }
  return FirstRows{.count = firstScreenRows, .fromEnd = stored.descending};
}

QCoro::Task<std::vector<Photo>> CatalogWriter::firstRows() {
  if (!firstRows_.isValid()) {
    co_return std::vector<Photo>();
  }
  QFuture<std::vector<Photo>> future = std::exchange(firstRows_, QFuture<std::vector<Photo>>());
  co_return co_await Async::take(std::move(future));
}

void CatalogWriter::write(std::vector<Photo> photos, bool verifyOriginals, QObject* context,
                          std::function<void(std::exception_ptr)> onError) {
  Part part{std::move(photos), Receiver(context), std::move(onError)};
  std::shared_ptr<WaitingWrite> waiting;
  {
    const std::lock_guard lock(waiting_);
    if (joinable_ && joinable_->verifyOriginals == verifyOriginals) {
      std::vector<Part>& parts = joinable_->parts;
      if (!parts.empty() && samePhotos(parts.back().photos, part.photos)) {
        // The next step of the same change: its records replace the last ones.
        parts.back() = std::move(part);
      } else {
        parts.push_back(std::move(part));
      }
      return;
    }
    waiting = std::make_shared<WaitingWrite>();
    waiting->parts.push_back(std::move(part));
    waiting->verifyOriginals = verifyOriginals;
    joinable_ = waiting;
    ++waitingWrites_;
  }
  io_.post([this, waiting = std::move(waiting)]() noexcept {
    std::vector<Part> parts;
    {
      // From here on the save is under way: later saves queue anew.
      const std::lock_guard lock(waiting_);
      if (joinable_ == waiting) {
        joinable_.reset();
      }
      --waitingWrites_;
      parts = std::move(waiting->parts);
    }
    save(std::move(parts), waiting->verifyOriginals);
  });
}

// Each part is checked on its own, in order, as if it had been queued alone; the parts before
// the first one that fails are committed together, the failing one is reported to its own
// caller, and the rest are dropped, as every save is while a reload is needed.
void CatalogWriter::save(std::vector<Part> parts, bool verifyOriginals) {
  State& state = *state_;
  if (state.needsReload) {
    return;
  }
  std::vector<Photo> passed;
  const Part* failed = nullptr;
  std::exception_ptr failure;
  for (Part& part : parts) {
    try {
      if (verifyOriginals) {
        for (const Photo& photo : part.photos) {
          photo.checkOriginal();
        }
      }
    } catch (...) {
      failed = &part;
      failure = std::current_exception();
      break;
    }
    join(passed, std::move(part.photos));
  }
  if (!passed.empty()) {
    try {
      state.access(url_, exclusive_).save(passed);
    } catch (...) {
      // The catalog itself failed: the first save did, and nothing after it is kept.
      failed = &parts.front();
      failure = std::current_exception();
    }
  }
  if (failed != nullptr) {
    state.needsReload = true;
    failed->receiver.post([onError = failed->onError, failure] { onError(failure); });
  }
}

std::size_t CatalogWriter::waitingWrites() const {
  const std::lock_guard lock(waiting_);
  return waitingWrites_;
}

std::shared_ptr<void> CatalogWriter::hold() {
  seal();
  auto released = std::make_shared<std::promise<void>>();
  io_.post([done = released->get_future()]() noexcept { done.wait(); });
  return {nullptr, [released](void*) { released->set_value(); }};
}

QCoro::Task<std::int64_t> CatalogWriter::backup(std::filesystem::path target) {
  return submit([this, target = std::move(target)] {
    State& state = *state_;
    state.refuseWhileReloadNeeded("请重新打开图库后再备份");
    return state.access(url_, exclusive_).backup(target);
  });
}

std::int64_t CatalogWriter::verifyBackup(const std::filesystem::path& file) {
  return ostrel::Library::verifyBackup(file);
}

QCoro::Task<std::vector<Photo>> CatalogWriter::restore(std::filesystem::path from,
                                                       ostrel::Stamp stamp,
                                                       std::filesystem::path preserving) {
  return submit([this, from = std::move(from), stamp, preserving = std::move(preserving)] {
    State& state = *state_;
    state.refuseWhileReloadNeeded("请重新打开图库后再恢复");
    // The restore uses exactly the file the user checked, and looks at nothing else before.
    const std::optional<ostrel::Stamp> current = ostrel::Stamp::of(from);
    if (!current || *current != stamp) {
      throw ostrel::OstrelError("备份已更改，请重新选择");
    }
    ostrel::Library& library = state.access(url_, exclusive_);
    ostrel::Files::createFolders(preserving.parent_path());
    library.restore(from, preserving);
    return library.all();
  });
}

void CatalogWriter::savePreferences(DeskPreferences preferences, std::filesystem::path to,
                                    QObject* context, std::function<void()> failed) {
  io_.post([preferences, to = std::move(to), receiver = Receiver(context),
            failed = std::move(failed)]() noexcept {
    try {
      ostrel::Files::writeAtomically(to, ostrel::toJson(preferences));
    } catch (...) {
      receiver.post(failed);
    }
  });
}

} // namespace pelorin
