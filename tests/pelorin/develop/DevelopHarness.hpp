#pragma once

// What the develop screen's tests share: a started workspace over a real catalog of generated
// originals (JPEGs and, on request, DNGs), a preview worker of their own whose jobs the test can
// see and hold, a thumbnail cache over a temporary folder, and the develop screen in a window of
// the size the test asks for.

#include "fixtures/Images.hpp"
#include "pelorin/develop/DevelopCanvas.hpp"
#include "pelorin/develop/DevelopView.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QVBoxLayout>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace develop {

using namespace std::chrono_literals;

// Jobs of the preview worker as the worker starts them, and a gate that holds them while it is
// held.
template <class Job> class HeldJobs {
public:
  std::vector<Job> jobs() const {
    const std::lock_guard lock(mutex_);
    return jobs_;
  }
  std::size_t count() const { return jobs().size(); }
  void clear() {
    const std::lock_guard lock(mutex_);
    jobs_.clear();
  }
  void hold() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

protected:
  // Called by a job on the worker's thread: records it and waits while the gate is held.
  void arrive(Job job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    opened_.wait(lock, [this] { return open_; });
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  std::vector<Job> jobs_;
  bool open_ = true;
};

// The render and prefetch jobs, by request.
class WorkerJobs : public HeldJobs<pelorin::PreviewRequest> {
public:
  std::function<void(const pelorin::PreviewRequest&)> hook() {
    return [this](const pelorin::PreviewRequest& request) { arrive(request); };
  }
};

// The region jobs (a zoomed view's sharp tiles), by the region each renders.
class RegionJobs : public HeldJobs<QRect> {
public:
  std::function<void(const pelorin::PreviewRequest&, const QRect&)> hook() {
    return [this](const pelorin::PreviewRequest&, const QRect& rect) { arrive(rect); };
  }
  std::vector<QRect> rects() const { return jobs(); }
};

using support::waitUntil;

// A real JPEG original of a smooth ramp, catalogued with a fixed id from `index`.
inline ostrel::Photo rampJpeg(const std::filesystem::path& folder, int index, int width = 600,
                              int height = 400) {
  const std::filesystem::path path = folder / ("IMG_" + std::to_string(index) + ".jpg");
  fixtures::writeJpeg(path, fixtures::gradient(width, height));
  ostrel::Photo photo(path);
  photo.id = fixtures::samplePhoto(index).id;
  return photo;
}

// A real DNG original: a lit scene with a ramp, catalogued with a fixed id from `index`.
inline ostrel::Photo rampDng(const std::filesystem::path& folder, int index, int width = 320,
                             int height = 240) {
  const std::filesystem::path path = folder / ("RAW_" + std::to_string(index) + ".dng");
  std::vector<float> scene(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* pixel = &scene[(static_cast<std::size_t>(y) * width + x) * 3];
      pixel[0] = 0.05f + 0.6f * x / width;
      pixel[1] = 0.05f + 0.5f * y / height;
      pixel[2] = 0.2f;
    }
  }
  fixtures::writeDng(path, width, height, scene);
  ostrel::Photo photo(path);
  photo.id = fixtures::samplePhoto(index).id;
  return photo;
}

struct Harness {
  // `originals` makes the catalog's photos in the harness's folder.
  explicit Harness(
      const std::function<std::vector<ostrel::Photo>(const std::filesystem::path&)>& originals,
      QSize size = {1376, 800}) {
    photos = originals(h.dir.path());
    h.catalog(photos);
    workspace = h.started();
    harness::click(*workspace, 0);
    workspace->setDeveloping(true);

    pelorin::PreviewWorker::Settings settings;
    settings.beforeJob = worker.hook();
    settings.beforeRegion = regions.hook();
    previewWorker = std::make_unique<pelorin::PreviewWorker>(settings);
    cache = std::make_unique<pelorin::PreviewCache>(h.dir / "Previews", thumbnails);

    pelorin::DevelopView::Services services;
    services.loader.worker = previewWorker.get();
    services.loader.cache = cache.get();
    services.loader.thumbnails = &thumbnails;
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new pelorin::DevelopView(*workspace, services, &window);
    layout->addWidget(view);
  }

  ~Harness() {
    worker.open();
    regions.open();
    delete view;
  }

  pelorin::Workspace& w() const { return *workspace; }
  pelorin::DevelopLoader& loader() const { return view->loader(); }
  const ostrel::Photo& current() const { return *w().current(); }

  bool open() { return window.open(); }

  // Lets the change notices of the workspace and the screen go out, and the screen evaluate.
  static void settle() {
    for (int turn = 0; turn < 3; ++turn) {
      QCoreApplication::sendPostedEvents();
    }
  }

  // Waits until the loader holds a preview made for exactly the screen's request, and the screen
  // has evaluated it.
  bool rendered() const {
    settle();
    const bool done = waitUntil([this] {
      return view->request() && loader().preview() &&
             loader().preview()->request == *view->request();
    });
    settle();
    return done;
  }

  // One slider step of the current photo through the recipe binding.
  void step(const std::function<void(ostrel::Recipe&)>& change) const {
    const pelorin::Binding<ostrel::Recipe> binding = w().photoBinding();
    ostrel::Recipe recipe = binding.get();
    change(recipe);
    binding.set(recipe);
  }

  harness::Harness h;
  std::vector<ostrel::Photo> photos;
  std::unique_ptr<harness::TestWorkspace> workspace;
  WorkerJobs worker;
  RegionJobs regions;
  std::unique_ptr<pelorin::PreviewWorker> previewWorker;
  pelorin::PreviewMemory<QImage> thumbnails{pelorin::thumbnailLimits};
  std::unique_ptr<pelorin::PreviewCache> cache;
  support::TestWindow window;
  pelorin::DevelopView* view = nullptr;
};

// A graduated mask from `direction` with its boundary and feather.
inline ostrel::LocalGradient maskOf(ostrel::LocalGradient::Direction direction, double boundary,
                                    double feather) {
  ostrel::LocalGradient mask;
  mask.direction = direction;
  mask.boundary = boundary;
  mask.feather = feather;
  return mask;
}

// Shows the develop screen with its photo rendered.
inline bool shown(Harness& d) {
  if (!d.open() || !d.rendered()) {
    return false;
  }
  harness::deliver();
  return true;
}

// Opens a crop on the rendered photo and waits until the editor shows it and, when `sized`,
// until the original's size has been read.
inline std::shared_ptr<pelorin::CropSession> openCrop(Harness& d, bool sized = true) {
  d.w().beginCrop();
  const std::shared_ptr<pelorin::CropSession> session = d.w().cropping();
  EXPECT_TRUE(session);
  EXPECT_TRUE(waitUntil([&] { return d.view->content() == pelorin::CanvasContent::cropEditor; }));
  if (session && sized) {
    EXPECT_TRUE(waitUntil([&] { return session->inputSize().has_value(); }));
    Harness::settle();
  }
  return session;
}

} // namespace develop
