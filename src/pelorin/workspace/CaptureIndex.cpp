#include "pelorin/workspace/CaptureIndex.hpp"

#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/model/CaptureMetadata.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/CaptureKeys.hpp"
#include "pelorin/workspace/WorkspaceState.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_set>

namespace pelorin {

using ostrel::Photo;

namespace {

QString countText(const char* prefix, long long count, const char* suffix) {
  return QString::fromUtf8(prefix) + QString::number(count) + QString::fromUtf8(suffix);
}

std::vector<std::string> sortedForDisplay(std::vector<std::string> names) {
  // Texts the display order calls equal (other case, other normalization) keep byte order, so
  // that the same photos always give the same list.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto order = ostrel::Text::compare(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

} // namespace

CaptureChoices::CaptureChoices(const std::vector<Photo>& photos, const ostrel::Scope& scope)
    : CaptureChoices(CaptureKeys::shared().distinct(photos, scope)) {}

CaptureChoices::CaptureChoices(const std::shared_ptr<const std::vector<Photo>>& photos,
                               const ostrel::Scope& scope)
    : CaptureChoices(CaptureKeys::shared().distinct(photos, scope)) {}

CaptureChoices::CaptureChoices(CaptureKeys::Distinct found)
    : cameras(sortedForDisplay(std::move(found.cameras))),
      lenses(sortedForDisplay(std::move(found.lenses))), unread(found.unread) {
  // The filter panel asks for this on every scope change of catalogs of any size: the photos'
  // texts are interned once and kept, so only the distinct texts in use are sorted here. The
  // days come in byte order, grouped by year and month, so each goes in at the end.
  std::set<std::string>* days = nullptr;
  std::string_view month;
  for (std::string& day : found.days) {
    const std::string_view text(day);
    if (!days || !text.starts_with(month)) {
      auto& months = dates.try_emplace(dates.end(), std::string(text.substr(0, 4)))->second;
      const auto at = months.try_emplace(months.end(), std::string(text.substr(0, 7)));
      month = at->first;
      days = &at->second;
    }
    days->insert(days->end(), std::move(day));
  }
}

std::vector<Photo> readHeaders(std::vector<Photo> photos, const std::vector<Photo>& skipping,
                               const ostrel::CancelToken& cancel,
                               const std::function<void(int)>& progress) {
  std::unordered_set<std::string_view> known;
  for (const Photo& photo : skipping) {
    if (photo.capture) {
      known.insert(photo.path);
    }
  }
  // Header reads are small independent file reads, all read in one loop on all cores (waiting for
  // each group of 32 to finish would leave cores idle behind the slowest read of the group). The
  // thread whose read completes a multiple of 32 sends every report due up to the count done so
  // far, under a lock, so the reports go out once each and in order.
  const std::size_t step = captureProgressStep;
  std::atomic<std::size_t> done = 0;
  std::mutex reporting;
  std::size_t reported = 0;
  try {
    ostrel::parallelMap(photos.size(), cancel, [&](std::size_t index) {
      Photo& photo = photos[index];
      if (photo.stamp && !photo.capture && !known.contains(photo.path)) {
        try {
          photo.capture = ostrel::CaptureMetadata::read(photo, cancel);
        } catch (...) {
          // An unreadable header (or a cancellation inside it) leaves the photo without metadata.
        }
      }
      if ((done.fetch_add(1, std::memory_order_acq_rel) + 1) % step != 0 || !progress) {
        return;
      }
      const std::lock_guard lock(reporting);
      const std::size_t now = done.load(std::memory_order_acquire);
      while (reported + step <= now) {
        reported += step;
        progress(static_cast<int>(reported));
      }
    });
  } catch (const ostrel::Cancelled&) {
    // The list as far as it got: the photos read before the cancel keep theirs.
  }
  return photos;
}

// Reads the capture metadata of `photos` as the local task (busy "正在读取拍摄信息…", progress
// every 32 photos) and returns at once. Unless the job was cancelled ("已取消"), a notice
// appeared or the catalog changed meanwhile (then the read is dropped silently), `commit`
// gets the photos. On import, originals catalogued with metadata already are not read again.
void Workspace::prepareCapture(std::vector<Photo> photos, bool importing, CaptureCommit commit) {
  auto snapshot = photoSnapshot();
  const int total = static_cast<int>(photos.size());
  setBusy(QStringLiteral("正在读取拍摄信息…"));
  setBatchProgress(BatchProgress{0, total});
  auto task = std::make_shared<TaskHandle>();
  setLocalTask(task);
  task->run(state_->readCapture(task, std::move(photos), std::move(snapshot), importing,
                                std::move(commit)));
}

QCoro::Task<> Workspace::State::readCapture(std::shared_ptr<TaskHandle> task,
                                            std::vector<Photo> photos,
                                            std::shared_ptr<const std::vector<Photo>> snapshot,
                                            bool importing, CaptureCommit commit) {
  // Nobody awaits this job: it catches everything and touches the workspace only while it lives.
  const QPointer<Workspace> self(&workspace);
  const int total = static_cast<int>(photos.size());
  try {
    // Every report arrives (no coalescing as with Progress): one per 32 photos, each worth showing.
    const Receiver receiver(&workspace);
    auto progress = [receiver, self, task, total](int handled) {
      receiver.post([self, task, handled, total] {
        if (self && self->state_->localTask == task) {
          // A report is a turn of the event loop of its own: it goes out at once, so that two
          // reports queued together are both shown.
          self->setBatchProgress(BatchProgress{handled, total});
          self->state_->changes.deliver();
        }
      });
    };
    auto reading = Async::run([photos = std::move(photos), snapshot, importing,
                               token = task->token(), progress]() mutable {
      static const std::vector<Photo> none;
      return readHeaders(std::move(photos), importing ? *snapshot : none, token, progress);
    });
    std::vector<Photo> result = co_await Async::take(std::move(reading), &workspace);
    workspace.setBatchProgress(std::nullopt);
    if (localTask == task) {
      workspace.setLocalTask(nullptr);
    }
    if (loaded && !notice && !task->isCancelled() && samePhotos(*snapshot)) {
      // The commit replaces or clears the busy text itself.
      co_await commit(std::move(result));
      co_return;
    }
  } catch (...) {
  }
  if (!self) {
    co_return;
  }
  if (localTask == task) {
    workspace.setLocalTask(nullptr);
  }
  workspace.setBatchProgress(std::nullopt);
  if (task->isCancelled()) {
    workspace.setStatus(QStringLiteral("已取消"));
  }
  workspace.setBusy(std::nullopt);
}

// Reads the metadata of the photos in scope that lack it, saves what was read and says how
// many were read and how many could not be. Needs `canAct`, outside develop.
void Workspace::readMissingCapture() {
  if (!canAct() || state_->developing) {
    return;
  }
  std::vector<Photo> missing;
  for (const Photo& photo : photos()) {
    if (!photo.capture && photo.stamp && state_->selection.scope.includes(photo)) {
      missing.push_back(photo);
    }
  }
  if (missing.empty()) {
    return;
  }
  prepareCapture(std::move(missing), false, [this](std::vector<Photo> prepared) {
    return state_->commitMissingCapture(std::move(prepared));
  });
}

QCoro::Task<> Workspace::State::commitMissingCapture(std::vector<Photo> prepared) {
  std::vector<Photo> read;
  for (Photo& photo : prepared) {
    if (photo.capture) {
      read.push_back(std::move(photo));
    }
  }
  const long long unreadable = static_cast<long long>(prepared.size() - read.size());
  const long long found = static_cast<long long>(read.size());
  if (!read.empty()) {
    workspace.apply(std::move(read), false, true);
  }
  QString text = countText("已读取 ", found, " 张");
  if (unreadable != 0) {
    text += countText("，", unreadable, " 张无法读取");
  }
  workspace.setStatus(text);
  workspace.setBusy(std::nullopt);
  co_return;
}

} // namespace pelorin
