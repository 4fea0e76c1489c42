#include "pelorin/workspace/CaptureIndex.hpp"

#include "ostrel/base/Text.hpp"
#include "ostrel/model/CaptureMetadata.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <algorithm>
#include <unordered_set>

namespace pelorin {

using ostrel::Photo;

namespace {

std::vector<std::string> sortedForDisplay(const std::set<std::string>& names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return ostrel::Text::compare(a, b) < 0;
  });
  return sorted;
}

QString countText(const char* prefix, long long count, const char* suffix) {
  return QString::fromUtf8(prefix) + QString::number(count) + QString::fromUtf8(suffix);
}

} // namespace

CaptureChoices::CaptureChoices(const std::vector<Photo>& photos, const ostrel::Scope& scope) {
  std::set<std::string> cameraSet;
  std::set<std::string> lensSet;
  for (const Photo& photo : photos) {
    if (!scope.includes(photo)) {
      continue;
    }
    if (!photo.capture) {
      unread += photo.stamp ? 1 : 0;
      continue;
    }
    const ostrel::CaptureMetadata& capture = *photo.capture;
    if (capture.camera) {
      cameraSet.insert(*capture.camera);
    }
    if (capture.lens) {
      lensSet.insert(*capture.lens);
    }
    // A stored capture time always has the form "YYYY-MM-DD HH:MM:SS".
    if (capture.captured && capture.captured->size() >= 10) {
      const std::string& time = *capture.captured;
      dates[time.substr(0, 4)][time.substr(0, 7)].insert(time.substr(0, 10));
    }
  }
  cameras = sortedForDisplay(cameraSet);
  lenses = sortedForDisplay(lensSet);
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
  for (std::size_t index = 0; index < photos.size(); ++index) {
    if (cancel.cancelled()) {
      return photos;
    }
    Photo& photo = photos[index];
    if (photo.stamp && !photo.capture && !known.contains(photo.path)) {
      try {
        photo.capture = ostrel::CaptureMetadata::read(photo, cancel);
      } catch (...) {
        // An unreadable header (or a cancellation inside it) leaves the photo without metadata.
      }
    }
    const int handled = static_cast<int>(index + 1);
    if (handled % captureProgressStep == 0 && progress) {
      progress(handled);
    }
  }
  return photos;
}

void Workspace::prepareCapture(std::vector<Photo> photos, bool importing, CaptureCommit commit) {
  auto snapshot = std::make_shared<const std::vector<Photo>>(photos_);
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
    if (loaded_ && !notice_ && !task->isCancelled() && photos_ == *snapshot) {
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
  for (const Photo& photo : photos_) {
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
