#pragma once

// What the grid and filmstrip tests share: a started workspace over a real catalog of photos
// whose originals are generated JPEG files, a thumbnail cache of its own over a temporary
// folder, a manual clock, a volume monitor the test can fire, and a window to show views in.

#include "fixtures/Images.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "support/WindowInput.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

namespace gridharness {

// The workspace with its photo list open to tests (edits made elsewhere in the application).
class GridWorkspace : public harness::TestWorkspace {
public:
  using TestWorkspace::TestWorkspace;
  using Workspace::setPhotos;
};

// A solid colour for photo `index`: distinct, mid-bright hues.
inline QColor colourOf(int index) {
  return QColor::fromHsv((index * 47) % 360, 200, 200);
}

// A thumbnail cache of its own in `folder`, with one worker, and a volume monitor that watches no
// table: tests fire `changed` themselves, as a mount would.
struct Thumbnails {
  explicit Thumbnails(const std::filesystem::path& folder) : folder(folder) {}

  std::filesystem::path folder;
  pelorin::PreviewMemory<QImage> memory{pelorin::thumbnailLimits};
  pelorin::PreviewCache cache{folder / "Previews", memory, [] {
                                pelorin::PreviewCache::Settings settings;
                                settings.workers = 1;
                                return settings;
                              }()};
  pelorin::VolumeMonitor volumes{folder / "no-mountinfo"};
};

struct Harness {
  // `count` photos; the first `withFiles` get a real JPEG original of their own colour, the
  // rest point at files that do not exist.
  explicit Harness(int count, int withFiles = 0) {
    std::vector<ostrel::Photo> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
      const std::string path = (h.dir / ("IMG_" + std::to_string(1000 + index) + ".jpg")).string();
      ostrel::Photo photo = harness::photoAt(index, path);
      photo.rating = 0;
      photo.flag = 0;
      photo.color = {};
      photo.keywords.clear();
      if (index < withFiles) {
        const QColor colour = colourOf(index);
        fixtures::writeJpeg(path, fixtures::solid(96, 64, static_cast<std::uint8_t>(colour.red()),
                                                  static_cast<std::uint8_t>(colour.green()),
                                                  static_cast<std::uint8_t>(colour.blue())));
        photo.stamp = ostrel::Photo(std::filesystem::path(path)).stamp;
      }
      records.push_back(std::move(photo));
    }
    h.catalog(records);
    workspace = std::make_unique<GridWorkspace>(h.database, nullptr, true, h.services());
    fixtures::await(workspace->start());
  }

  // The photo at a visible position.
  const ostrel::Photo& at(std::size_t position) const {
    return workspace->photos()[workspace->selection().visible()[position]];
  }
  // The colour of the original of the photo at a visible position.
  QColor colourAt(std::size_t position) const {
    const std::string name = std::filesystem::path(at(position).path).stem().string();
    return colourOf(std::stoi(name.substr(4)) - 1000);
  }
  // Replaces the photo at a visible position, as an edit would.
  void change(std::size_t position, const std::function<void(ostrel::Photo&)>& edit) {
    std::vector<ostrel::Photo> photos = workspace->photos();
    edit(photos[workspace->selection().visible()[position]]);
    workspace->setPhotos(std::move(photos));
  }
  std::vector<std::size_t> selectedPositions() const {
    std::vector<std::size_t> positions;
    for (std::size_t position = 0; position < workspace->selection().visible().size(); ++position) {
      if (workspace->selection().selected().contains(at(position).id)) {
        positions.push_back(position);
      }
    }
    return positions;
  }
  std::optional<std::size_t> focusPosition() const { return workspace->selection().position(); }

  // Turns the event loop until every load asked of the cache has been answered.
  static void settle(const pelorin::ThumbnailLoader& loader) {
    QCoreApplication::processEvents();
    while (loader.loading() > 0) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
  }

  harness::Harness h;
  std::unique_ptr<GridWorkspace> workspace;
  Thumbnails thumbnails{h.dir.path()};
  pelorin::PreviewMemory<QImage>& memory = thumbnails.memory;
  pelorin::PreviewCache& cache = thumbnails.cache;
  pelorin::VolumeMonitor& volumes = thumbnails.volumes;
};

// The grid alone in a window of `size`.
struct GridView {
  explicit GridView(Harness& desk, QSize size = {1000, 700}) : window(size) {
    grid = new pelorin::PhotoGrid(*desk.workspace, desk.cache, desk.memory, &desk.volumes, &window);
    grid->setGeometry(0, 0, size.width(), size.height());
  }
  // Paints the grid (which asks for the thumbnails in view) and gives the picture.
  QImage paint() { return grid->grab().toImage(); }

  support::TestWindow window;
  pelorin::PhotoGrid* grid = nullptr;
};

// The colour of a pixel of a grabbed image, by widget coordinates.
inline QColor pixel(const QImage& image, QPointF point) {
  return image.pixelColor(point.toPoint());
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether the offline badge (orange text and symbol) is in the top-left corner of a thumbnail
// drawn at `rect`.
inline bool offlineBadge(const QImage& image, const QRectF& rect) {
  int orange = 0;
  for (int x = 6; x < 40; ++x) {
    for (int y = 6; y < 20; ++y) {
      orange += near(pixel(image, rect.topLeft() + QPointF(x, y)), pelorin::Palette::orange(), 40)
                    ? 1
                    : 0;
    }
  }
  return orange > 10;
}

} // namespace gridharness
