// The memory wall, offscreen at 1340 × 860, its previews cached:
//  - ScrolledFrame: frames of a wall of 3,000 photos at positions down its first screens,
//    against a reference painter drawing the same cells (per visible cell a fill, a clip and one
//    blit of a copy scaled beforehand) into the same picture, in turns; goal a ratio of at most
//    1.5.
//  - FrameByWallSize: the same frames on a wall of 10,000 photos against one of 100; goal at
//    most 1.1 (only the rows in view are found and painted, whatever the wall holds).
//  - RelayoutAgainstFrame: the relayout after a width change (1340 and 1339 in turns) of a wall
//    of 10,000 photos against one frame; goal at most 0.25.
//  - LayoutPerPhoto: WallRow::layout of 100,000 photos against layouts of ten walls of 10,000 (the
//    same photos), into kept storage; goal at most 2 (linear, no allocation once the storage is
//    large enough). one_wall_ten_times_ms: one of those walls laid out ten times in a row.
//  - BitmapsHeld: a wall of 3,000 photos scrolled from top to bottom a quarter screen at a
//    time, each step's pictures arriving in the cache as loads would bring them: the bitmaps the
//    cells hold at the end (only cells in range hold one) and the cache's cost (at most 48 MiB).
//
// Built on the cloud benchmarks' main (support/CloudBenchMain), which enters the loopback
// sandbox: a picture the cache lacks is asked of the stand-in, never of a real host.

#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/memories/MemoryWallCanvas.hpp"
#include "pelorin/memories/WallRow.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"
#include "support/WallPictures.hpp"
#include "support/SignedInService.hpp"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const QSize windowSize(1340, 860);
// The cached previews: small enough that a few hundred fit in the page's 48 MiB.
const QSize previewSize(240, 160);
constexpr int sweepStep = 37;
constexpr int sweepRange = 2400;


std::string photoId(int index) {
  std::string id = "wall-photo-";
  id += std::to_string(index);
  return id;
}

// A memory of `count` photos as the service sends it.
pelorin::MemoryContents contentsOf(int count, const pelorin::ServiceHosts& hosts) {
  const auto ratios = bench::photoRatios(count, 69);
  std::string reply = R"({"id":"wall","title":"照片墙","visibility":"SHARED","photos":[)";
  for (int i = 0; i < count; ++i) {
    const int height = 1000;
    const int width = static_cast<int>(ratios[static_cast<std::size_t>(i)] * height);
    if (i > 0) {
      reply += ',';
    }
    const std::string id = photoId(i);
    reply += R"({"id":")";
    reply += id;
    reply += R"(","url":"/api/files/)";
    reply += id;
    reply += R"(.jpg","width":)";
    reply += std::to_string(width);
    reply += R"(,"height":)";
    reply += std::to_string(height);
    reply += '}';
  }
  reply += "]}";
  const auto bytes = QByteArray::fromStdString(reply);
  return pelorin::MemoryContents::read(bytes, *pelorin::FeedCard::fromMemoryData(bytes, hosts),
                                       hosts);
}


// Puts the previews of photos [first, end) into the cache, as finished loads would.
void cache(pelorin::FeedPreviews& previews, const pelorin::MemoryContents& contents, int first,
           int end) {
  static const QImage picture = bench::previewPicture(previewSize);
  for (int i = std::max(0, first); i < std::min<int>(end, int(contents.photos.size())); ++i) {
    previews.insert(QString::fromLatin1(contents.photos[std::size_t(i)].preview().address()),
                    picture);
  }
}

// A shown wall of `count` photos whose first screens of previews are cached.
struct Wall {
  // 200 previews of 240 × 160 take 30 MiB, within the cache's 48: none is evicted.
  Wall(pelorin::Account& account, int count, int cached = 200)
      : contents(contentsOf(count, pelorin::ServiceHosts::of(account.settings()))) {
    cache(previews, contents, 0, cached);
    canvas = std::make_unique<pelorin::MemoryWallCanvas>(
        account, previews, contents, [](const std::string&) { return false; });
    canvas->resize(windowSize);
    canvas->show();
    frame = QImage(canvas->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    sweep(&pictured);
  }

  // Renders the wall at every position of a sweep down its first screens; with `pictured`, also
  // tells whether every cell in view drew its picture.
  void sweep(bool* pictured = nullptr) {
    QScrollBar* bar = canvas->verticalScrollBar();
    for (int y = 0; y <= std::min(sweepRange, bar->maximum()); y += sweepStep) {
      bar->setValue(y);
      canvas->viewport()->render(&frame);
      if (pictured != nullptr) {
        const auto [first, end] = canvas->visibleCells();
        for (int i = first; i < end; ++i) {
          const pelorin::RemoteImage* image = canvas->cells().controller(i);
          *pictured = *pictured && image != nullptr && image->bitmap().has_value();
        }
      }
    }
    bar->setValue(0);
  }

  // Every cell the sweep showed drew its cached picture.
  bool pictured = true;
  pelorin::FeedPreviews previews;
  pelorin::MemoryContents contents;
  std::unique_ptr<pelorin::MemoryWallCanvas> canvas;
  QImage frame;
};

// The reference: the same cells at the same positions, each a fill, a clip and one blit of a
// copy scaled beforehand.
struct Reference {
  explicit Reference(Wall& wall) : wall_(wall) {
    const QImage picture = bench::previewPicture(previewSize);
    QScrollBar* bar = wall.canvas->verticalScrollBar();
    for (int y = 0; y <= std::min(sweepRange, bar->maximum()); y += sweepStep) {
      bar->setValue(y);
      std::vector<Cell> cells;
      const auto [first, end] = wall.canvas->visibleCells();
      for (int i = first; i < end; ++i) {
        const QRectF frame = wall.canvas->cellRect(i);
        cells.push_back({frame, QPixmap::fromImage(picture.scaled(
                                    frame.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                    Qt::SmoothTransformation))});
      }
      positions_.push_back(std::move(cells));
    }
    bar->setValue(0);
  }

  void sweep() {
    for (const auto& cells : positions_) {
      QPainter painter(&wall_.frame);
      painter.fillRect(wall_.frame.rect(), QColor(26, 26, 26));
      for (const Cell& cell : cells) {
        painter.save();
        painter.setClipRect(cell.frame);
        painter.fillRect(cell.frame, QColor(18, 18, 18));
        painter.drawPixmap(cell.frame.topLeft(), cell.scaled);
        painter.restore();
      }
    }
  }

private:
  struct Cell {
    QRectF frame;
    QPixmap scaled;
  };
  Wall& wall_;
  std::vector<std::vector<Cell>> positions_;
};

void ScrolledFrame(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  Wall wall(*service.account, 3000);
  if (!wall.pictured) {
    state.SkipWithError("a cell in view had no picture");
    return;
  }
  Reference reference(wall);
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { wall.sweep(); }}, {nothing, [&] { reference.sweep(); }});
  state.counters["frames"] = sweepRange / sweepStep + 1;
}
BENCHMARK(ScrolledFrame)->Iterations(40)->Unit(benchmark::kMillisecond);

void FrameByWallSize(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  Wall large(*service.account, 10'000);
  Wall small(*service.account, 100);
  if (!large.pictured || !small.pictured) {
    state.SkipWithError("a cell in view had no picture");
    return;
  }
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { large.sweep(); }}, {nothing, [&] { small.sweep(); }});
}
BENCHMARK(FrameByWallSize)->Iterations(40)->Unit(benchmark::kMillisecond);

void RelayoutAgainstFrame(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  Wall wall(*service.account, 10'000);
  bool narrower = false;
  const auto nothing = [] {};
  bench::paired(state,
                {nothing,
                 [&] {
                   narrower = !narrower;
                   wall.canvas->resize(windowSize.width() - (narrower ? 1 : 0),
                                       windowSize.height());
                 }},
                {nothing, [&] { wall.canvas->viewport()->render(&wall.frame); }});
  state.counters["rows"] = static_cast<double>(wall.canvas->rows().size());
}
BENCHMARK(RelayoutAgainstFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

void LayoutPerPhoto(benchmark::State& state) {
  const auto many = bench::photoRatios(100'000, 69);
  // Ten different walls of 10,000: the yardstick does the same arithmetic on the same photos, so
  // the ratio shows what the wall's size costs. Laying out one wall ten times in a row would let
  // the processor learn where its rows end, which no relayout in the application gets to do (a
  // width change relayouts once, with painting in between); that figure is reported beside it.
  std::vector<std::vector<double>> walls;
  for (std::size_t first = 0; first < many.size(); first += 10'000) {
    walls.emplace_back(many.begin() + static_cast<std::ptrdiff_t>(first),
                       many.begin() + static_cast<std::ptrdiff_t>(first + 10'000));
  }
  std::vector<pelorin::WallRow> rows;
  pelorin::WallRow::layout(many, 1300, rows);
  const auto nothing = [] {};
  const auto oneWallTenTimes = [&] {
    for (int round = 0; round < 10; ++round) {
      pelorin::WallRow::layout(walls.front(), 1300, rows);
    }
  };
  std::vector<double> sameWall;
  // Timed in the subject's untimed preparation, so it runs in turns with both.
  const auto timeOneWall = [&] { sameWall.push_back(bench::millisecondsOf({nothing, oneWallTenTimes})); };
  bench::paired(state, {timeOneWall, [&] { pelorin::WallRow::layout(many, 1300, rows); }},
                {nothing, [&] {
                   for (const auto& wall : walls) {
                     pelorin::WallRow::layout(wall, 1300, rows);
                   }
                 }});
  state.counters["ns_per_photo"] = state.counters["ms"] * 1e6 / 100'000;
  state.counters["one_wall_ten_times_ms"] = bench::median(sameWall);
}
BENCHMARK(LayoutPerPhoto)->Iterations(100)->Unit(benchmark::kMillisecond);

void BitmapsHeld(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  std::size_t held = 0;
  std::size_t kept = 0;
  std::size_t cost = 0;
  for (auto _ : state) {
    Wall wall(*service.account, 3000, 0);
    QScrollBar* bar = wall.canvas->verticalScrollBar();
    const int step = wall.canvas->viewport()->height() / 4;
    for (int y = 0;; y = std::min(y + step, bar->maximum())) {
      // The pictures of the cells about to come into range have arrived.
      const auto [first, end] = wall.canvas->visibleCells();
      cache(wall.previews, wall.contents, first - 40, end + 80);
      bar->setValue(y);
      wall.canvas->viewport()->render(&wall.frame);
      if (y == bar->maximum()) {
        break;
      }
    }
    const auto range = wall.canvas->cells().kept();
    held = 0;
    for (int i = 0; i < 3000; ++i) {
      const pelorin::RemoteImage* image = wall.canvas->cells().controller(i);
      held += image != nullptr && image->bitmap() ? 1 : 0;
    }
    kept = static_cast<std::size_t>(range.end - range.first);
    cost = wall.previews.totalCost();
  }
  state.counters["bitmaps_held"] = static_cast<double>(held);
  state.counters["cells_in_range"] = static_cast<double>(kept);
  state.counters["cache_mib"] = static_cast<double>(cost) / (1 << 20);
}
BENCHMARK(BitmapsHeld)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
