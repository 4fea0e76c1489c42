#include "pelorin/workspace/CaptureIndex.hpp"

#include "ostrel/base/ParallelMap.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/model/CaptureMetadata.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_set>

namespace pelorin {

using ostrel::Photo;

namespace {

QString countText(const char* prefix, long long count, const char* suffix) {
  return QString::fromUtf8(prefix) + QString::number(count) + QString::fromUtf8(suffix);
}

// A hash of short texts (camera and lens names, dates) from their length and first and last
// eight bytes: a tenth of the cost of hashing every byte, and these texts differ there anyway.
struct ShortTextHash {
  std::size_t operator()(std::string_view text) const noexcept {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t size = text.size();
    std::memcpy(&head, text.data(), std::min<std::size_t>(size, 8));
    if (size > 8) {
      std::memcpy(&tail, text.data() + size - std::min<std::size_t>(size - 8, 8),
                  std::min<std::size_t>(size - 8, 8));
    }
    std::uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ size;
    mixed ^= mixed >> 29;
    return static_cast<std::size_t>(mixed * 0xBF58476D1CE4E5B9ull);
  }
};

// The distinct texts of one stretch of the catalog, and the last one added per list (catalogs
// hold long runs of one camera, lens and day, which then cost one comparison a photo). The views
// point into the photos, which outlive the whole computation.
class DistinctTexts {
public:
  void add(std::string_view text) {
    if (!texts_.empty() && text == last_) {
      return;
    }
    last_ = text;
    texts_.insert(text);
  }
  void merge(const DistinctTexts& other) {
    texts_.insert(other.texts_.begin(), other.texts_.end());
  }
  const std::unordered_set<std::string_view, ShortTextHash>& texts() const { return texts_; }

private:
  std::unordered_set<std::string_view, ShortTextHash> texts_;
  std::string_view last_;
};

struct ChoiceParts {
  DistinctTexts cameras;
  DistinctTexts lenses;
  DistinctTexts days; // "YYYY-MM-DD"
  int unread = 0;

  void merge(const ChoiceParts& other) {
    cameras.merge(other.cameras);
    lenses.merge(other.lenses);
    days.merge(other.days);
    unread += other.unread;
  }
};

// Photos per parallel stretch: large enough that the merge stays small beside the loop.
constexpr std::size_t choiceStretch = 8192;

ChoiceParts choiceParts(std::span<const Photo> photos, const ostrel::Scope& scope) {
  ChoiceParts parts;
  for (const Photo& photo : photos) {
    if (!scope.includes(photo)) {
      continue;
    }
    if (!photo.capture) {
      parts.unread += photo.stamp ? 1 : 0;
      continue;
    }
    const ostrel::CaptureMetadata& capture = *photo.capture;
    if (capture.camera) {
      parts.cameras.add(*capture.camera);
    }
    if (capture.lens) {
      parts.lenses.add(*capture.lens);
    }
    // A stored capture time always has the form "YYYY-MM-DD HH:MM:SS".
    if (capture.captured && capture.captured->size() >= 10) {
      parts.days.add(std::string_view(*capture.captured).substr(0, 10));
    }
  }
  return parts;
}

std::vector<std::string> sortedForDisplay(const DistinctTexts& names) {
  std::vector<std::string> sorted(names.texts().begin(), names.texts().end());
  // Texts the display order calls equal (other case, other normalization) keep byte order, so
  // that the same photos always give the same list.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    const auto order = ostrel::Text::compare(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  return sorted;
}

} // namespace

CaptureChoices::CaptureChoices(const std::vector<Photo>& photos, const ostrel::Scope& scope) {
  // The filter panel asks for this on every scope change of catalogs of any size: the stretches
  // are gathered on all cores, and only their distinct texts are merged and sorted.
  const std::size_t stretches = (photos.size() + choiceStretch - 1) / choiceStretch;
  const std::vector<ChoiceParts> found = ostrel::parallelMap(stretches, {}, [&](std::size_t i) {
    const std::size_t first = i * choiceStretch;
    return choiceParts(
        std::span(photos).subspan(first, std::min(choiceStretch, photos.size() - first)), scope);
  });
  ChoiceParts all;
  for (const ChoiceParts& parts : found) {
    all.merge(parts);
  }
  cameras = sortedForDisplay(all.cameras);
  lenses = sortedForDisplay(all.lenses);
  for (const std::string_view day : all.days.texts()) {
    dates[std::string(day.substr(0, 4))][std::string(day.substr(0, 7))].emplace(day);
  }
  unread = all.unread;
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
  // Header reads are small independent file reads: each group of 32 is read on all cores, and the
  // report for a group goes out once the whole group is done, so the reports keep their order.
  for (std::size_t start = 0; start < photos.size(); start += captureProgressStep) {
    const std::size_t count = std::min<std::size_t>(captureProgressStep, photos.size() - start);
    try {
      ostrel::parallelMap(count, cancel, [&](std::size_t offset) {
        Photo& photo = photos[start + offset];
        if (!photo.stamp || photo.capture || known.contains(photo.path)) {
          return;
        }
        try {
          photo.capture = ostrel::CaptureMetadata::read(photo, cancel);
        } catch (...) {
          // An unreadable header (or a cancellation inside it) leaves the photo without metadata.
        }
      });
    } catch (const ostrel::Cancelled&) {
      // The list as far as it got: the photos of this group read before the cancel keep theirs.
      return photos;
    }
    const int handled = static_cast<int>(start + count);
    if (handled % captureProgressStep == 0 && progress) {
      progress(handled);
    }
  }
  return photos;
}

void Workspace::prepareCapture(std::vector<Photo> photos, bool importing, CaptureCommit commit) {
  auto snapshot = photoSnapshot();
  const int total = static_cast<int>(photos.size());
  setBusy(QStringLiteral("正在读取拍摄信息…"));
  setBatchProgress(BatchProgress{0, total});
  auto task = std::make_shared<TaskHandle>();
  setLocalTask(task);
  task->run(
      readCapture(task, std::move(photos), std::move(snapshot), importing, std::move(commit)));
}

QCoro::Task<> Workspace::readCapture(std::shared_ptr<TaskHandle> task, std::vector<Photo> photos,
                                     std::shared_ptr<const std::vector<Photo>> snapshot,
                                     bool importing, CaptureCommit commit) {
  // Nobody awaits this job: it catches everything and touches the workspace only while it lives.
  const QPointer<Workspace> self(this);
  const int total = static_cast<int>(photos.size());
  try {
    // Every report arrives (no coalescing as with Progress): one per 32 photos, each worth showing.
    const Receiver receiver(this);
    auto progress = [receiver, self, task, total](int handled) {
      receiver.post([self, task, handled, total] {
        if (self && self->localTask_ == task) {
          // A report is a turn of the event loop of its own: it goes out at once, so that two
          // reports queued together are both shown.
          self->setBatchProgress(BatchProgress{handled, total});
          self->changes_.deliver();
        }
      });
    };
    auto reading = Async::run([photos = std::move(photos), snapshot, importing,
                               token = task->token(), progress]() mutable {
      static const std::vector<Photo> none;
      return readHeaders(std::move(photos), importing ? *snapshot : none, token, progress);
    });
    std::vector<Photo> result = co_await Async::take(std::move(reading), this);
    setBatchProgress(std::nullopt);
    if (localTask_ == task) {
      setLocalTask(nullptr);
    }
    if (loaded_ && !notice_ && !task->isCancelled() && samePhotos(*snapshot)) {
      // The commit replaces or clears the busy text itself.
      co_await commit(std::move(result));
      co_return;
    }
  } catch (...) {
  }
  if (!self) {
    co_return;
  }
  if (localTask_ == task) {
    setLocalTask(nullptr);
  }
  setBatchProgress(std::nullopt);
  if (task->isCancelled()) {
    setStatus(QStringLiteral("已取消"));
  }
  setBusy(std::nullopt);
}

void Workspace::readMissingCapture() {
  if (!canAct() || developing_) {
    return;
  }
  std::vector<Photo> missing;
  for (const Photo& photo : photos()) {
    if (!photo.capture && photo.stamp && selection_.scope.includes(photo)) {
      missing.push_back(photo);
    }
  }
  if (missing.empty()) {
    return;
  }
  prepareCapture(std::move(missing), false, [this](std::vector<Photo> prepared) {
    return commitMissingCapture(std::move(prepared));
  });
}

QCoro::Task<> Workspace::commitMissingCapture(std::vector<Photo> prepared) {
  std::vector<Photo> read;
  for (Photo& photo : prepared) {
    if (photo.capture) {
      read.push_back(std::move(photo));
    }
  }
  const long long unreadable = static_cast<long long>(prepared.size() - read.size());
  const long long found = static_cast<long long>(read.size());
  if (!read.empty()) {
    apply(std::move(read), false, true);
  }
  QString text = countText("已读取 ", found, " 张");
  if (unreadable != 0) {
    text += countText("，", unreadable, " 张无法读取");
  }
  setStatus(text);
  setBusy(std::nullopt);
  co_return;
}

} // namespace pelorin
