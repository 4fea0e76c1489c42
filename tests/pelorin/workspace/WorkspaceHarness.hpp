#pragma once

// What the workspace tests share: a real catalog file in a temporary folder, photo records made
// to order, a manual clock, and a workspace whose reload routine the tests may call.

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace harness {

using namespace std::chrono_literals;

// The workspace with its catalog-membership routine open to tests.
class TestWorkspace : public pelorin::Workspace {
public:
  using Workspace::rebuildLists;
  using Workspace::reload;
  using Workspace::setHistory;
  using Workspace::Workspace;

  // Runs a reload to its end.
  void reloadNow(std::vector<ostrel::Photo> merging, std::vector<ostrel::Photo> relinking,
                 std::unordered_set<ostrel::Uuid> removing) {
    fixtures::await(reload(std::move(merging), std::move(relinking), std::move(removing)));
  }
};

// An offline preview store that only counts.
class CountingPreviews final : public pelorin::OfflinePreviewStore {
public:
  int saved = 0;
  int removed = 0;
  QCoro::Task<> save(ostrel::Photo, ostrel::CancelToken) override {
    ++saved;
    co_return;
  }
  QCoro::Task<> remove(ostrel::Photo) override {
    ++removed;
    co_return;
  }
};

// A photo record at `path` (which need not exist), with a fixed id from `index`.
inline ostrel::Photo photoAt(int index, const std::string& path, bool edited = false) {
  ostrel::Photo photo = fixtures::samplePhoto(index);
  photo.path = path;
  photo.source = std::filesystem::path(path).parent_path().string();
  photo.recipe = ostrel::Recipe();
  if (edited) {
    photo.recipe.exposure = 0.5;
  }
  photo.collections.clear();
  return photo;
}

// A real original: a small JPEG named `name` in `folder`, catalogued with its current stamp and
// a fixed id from `index`.
inline ostrel::Photo jpegOriginal(const std::filesystem::path& folder, int index,
                                  const std::string& name) {
  const std::filesystem::path path = folder / name;
  fixtures::writeJpeg(path, fixtures::solid(16, 12, static_cast<std::uint8_t>(index * 40), 90, 60));
  ostrel::Photo photo(path);
  photo.id = fixtures::samplePhoto(index).id;
  return photo;
}

// `count` real originals named "IMG_1.jpg", "IMG_2.jpg" … in `folder`.
inline std::vector<ostrel::Photo> jpegOriginals(const std::filesystem::path& folder, int count) {
  std::vector<ostrel::Photo> photos;
  for (int index = 1; index <= count; ++index) {
    photos.push_back(jpegOriginal(folder, index, "IMG_" + std::to_string(index) + ".jpg"));
  }
  return photos;
}

struct Harness {
  fixtures::TempDir dir;
  std::filesystem::path database = dir / "Library.sqlite";
  std::shared_ptr<pelorin::ManualClock> clock = std::make_shared<pelorin::ManualClock>();

  pelorin::WorkspaceServices services() const {
    pelorin::WorkspaceServices services;
    services.offlinePreviews = std::make_shared<CountingPreviews>();
    services.clock = clock;
    return services;
  }

  std::filesystem::path preferencesFile() const {
    return pelorin::DeskPreferences::fileFor(database);
  }

  // Writes the records into the catalog file, creating it when needed.
  void catalog(const std::vector<ostrel::Photo>& photos) const {
    ostrel::Library library(database);
    library.save(photos);
  }

  std::vector<ostrel::Photo> stored() const { return ostrel::Library(database).all(); }

  std::unique_ptr<TestWorkspace> workspace(pelorin::Account* account = nullptr) const {
    return std::make_unique<TestWorkspace>(database, account, true, services());
  }

  // A workspace whose start has finished.
  std::unique_ptr<TestWorkspace> started(pelorin::Account* account = nullptr) const {
    auto workspace = this->workspace(account);
    fixtures::await(workspace->start());
    return workspace;
  }
};

// Holds Qt's thread pool, where a reload derives its lists, until released: a reload started
// meanwhile cannot finish, so a test can look at the workspace while it runs.
class PoolHold {
public:
  PoolHold() : pool_(*QThreadPool::globalInstance()), previousMax_(pool_.maxThreadCount()) {
    pool_.setMaxThreadCount(1);
    pool_.start([this] { gate_.acquire(); });
  }
  ~PoolHold() {
    release();
    pool_.waitForDone();
    pool_.setMaxThreadCount(previousMax_);
  }
  void release() {
    if (!released_) {
      released_ = true;
      gate_.release();
    }
  }

private:
  QThreadPool& pool_;
  int previousMax_;
  QSemaphore gate_;
  bool released_ = false;
};

// Lets the event loop deliver what is queued (coalesced change signals, writer callbacks).
inline void deliver() {
  QCoreApplication::sendPostedEvents();
}

// Turns the event loop until the workspace's running long operation (a reload) has ended.
inline void waitWhileBusy(const pelorin::Workspace& workspace) {
  while (workspace.busy()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// Selects the visible position on a copy of the selection and assigns it.
inline void click(pelorin::Workspace& workspace, std::ptrdiff_t position, bool adding = false) {
  ostrel::Selection copy = workspace.selection();
  copy.select(position, adding, false);
  workspace.setSelection(std::move(copy));
}

// A started workspace over a catalog of real JPEG originals, `count` of them, in catalog order
// (`arrange` may change the records before they are stored).
struct OriginalsHarness {
  explicit OriginalsHarness(int count,
                         const std::function<void(std::vector<ostrel::Photo>&)>& arrange = {}) {
    originals = jpegOriginals(h.dir.path(), count);
    if (arrange) {
      arrange(originals);
    }
    h.catalog(originals);
    workspace = h.started();
  }

  pelorin::Workspace& w() const { return *workspace; }

  const ostrel::Photo& shown(std::size_t index) const {
    return w().photos()[w().indices().at(originals[index].id)];
  }

  // The record in the catalog file once everything queued is written.
  ostrel::Photo stored(std::size_t index) const {
    w().store().drain();
    for (const ostrel::Photo& photo : h.stored()) {
      if (photo.id == originals[index].id) {
        return photo;
      }
    }
    ADD_FAILURE() << "not in the catalog";
    return {};
  }

  Harness h;
  std::vector<ostrel::Photo> originals;
  std::unique_ptr<TestWorkspace> workspace;
};

} // namespace harness
