// The grid's thumbnail loader against a real cache whose workers answer on their own threads.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/kit/Clock.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/previews/PreviewMemory.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using pelorin::PreviewCache;
using pelorin::ThumbnailLoader;

// Loaders are made and destroyed while the cache's workers are still answering their loads: an
// answer that comes in while its loader is being destroyed must find it gone, not half-destroyed.
// Each round leaves its answers racing the destruction, so a loader reached from the workers
// directly fails here sooner or later (as a crash or a corrupted heap).
TEST(ThumbnailLoaderTest, AnswersRacingTheLoadersDestructionAreDropped) {
  const fixtures::TempDir dir;
  std::vector<ostrel::Photo> photos;
  for (int index = 0; index < 24; ++index) {
    const std::string path = (dir.path() / ("IMG_" + std::to_string(index) + ".jpg")).string();
    ostrel::Photo photo = harness::photoAt(index, path);
    if (index % 3 == 0) {
      fixtures::writeJpeg(path, fixtures::solid(48, 32, 40, 120, 200));
      photo.stamp = ostrel::Photo(std::filesystem::path(path)).stamp;
    }
    photos.push_back(std::move(photo));
  }
  pelorin::PreviewMemory<QImage> memory{pelorin::thumbnailLimits};
  PreviewCache::Settings settings;
  settings.workers = 4;
  PreviewCache cache(dir.path() / "Previews", memory, settings);
  const auto clock = std::make_shared<pelorin::ManualClock>();

  for (int round = 0; round < 200; ++round) {
    auto loader = std::make_unique<ThumbnailLoader>(cache, memory, clock);
    for (const ostrel::Photo& photo : photos) {
      loader->show(photo);
    }
    if (round % 2 == 0) {
      QCoreApplication::processEvents();
    }
    loader.reset();
  }

  // The last loader sees its loads through.
  ThumbnailLoader loader(cache, memory, clock);
  int changes = 0;
  QObject::connect(&loader, &ThumbnailLoader::changed, [&changes] { ++changes; });
  for (const ostrel::Photo& photo : photos) {
    loader.show(photo);
  }
  while (loader.loading() > 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::processEvents();
  for (std::size_t index = 0; index < photos.size(); ++index) {
    const pelorin::Thumbnail* thumbnail = loader.find(photos[index].id);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->available, index % 3 == 0) << index;
  }
  EXPECT_GT(changes, 0);
}

} // namespace
