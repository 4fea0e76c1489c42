// The feed grid, offscreen at 1340 × 860, its pictures in memory:
//  - SquareFrameByFeedSize, TileFrameByFeedSize: frames at positions down the first screens of a
//    grid of 5,000 cards against one of 50, in turns, on the square's wall and in the cloud
//    gallery's tiles; goal a ratio of at most 1.1 each (only what meets the viewport is found
//    and painted). The tile run also counts the picture controllers alive after its sweeps
//    ("controllers" at 5,000 cards, "yardstick_controllers" at 50); goal at most 10 % more.
//  - WheelStepAgainstFrame: one wheel step of the tile grid at 5,000 cards (the event handled,
//    the layout followed, the pictures kept), against one frame; goal at most 0.5.
//
// Built on the cloud benchmarks' main (support/CloudBenchMain), which enters the loopback
// sandbox: a picture the cache lacks is asked of the stand-in, never of a real host.

#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/square/FeedGridView.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"
#include "support/SignedInService.hpp"
#include "support/WallPictures.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const QSize windowSize(1340, 860);
const QSize previewSize(240, 180);
constexpr int sweepStep = 37;
// Within the scroll range of 50 tiles (about 1,570 points at this size).
constexpr int sweepRange = 1400;

// A shown grid of `count` cards, the pictures of its first screens cached.
struct Grid {
  Grid(pelorin::Account& account, pelorin::Feed::Mode mode, int count)
      : view(account, mode, {}, {}, false, [] {}) {
    pelorin::Feed feed;
    feed.mode = mode;
    feed.cards =
        bench::squareCards(count, pelorin::ServiceHosts::of(account.settings()), "PRIVATE");
    for (const auto& card : feed.cards) {
      feed.ids.insert(card.id());
    }
    feed.more = false;
    static const QImage picture = bench::previewPicture(previewSize);
    // 150 pictures of 240 × 180 take 25 MiB, within the cache's 48: none is evicted.
    for (std::size_t i = 0; i < std::min<std::size_t>(150, feed.cards.size()); ++i) {
      view.previews().insert(QString::fromLatin1(feed.cards[i].cover()->address()), picture);
    }
    view.resize(windowSize);
    view.show();
    view.adopt(std::move(feed));
    QCoreApplication::processEvents();
    frame = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    sweep();
  }

  void sweep() {
    QScrollBar* bar = view.verticalScrollBar();
    for (int y = 0; y <= std::min(sweepRange, bar->maximum()); y += sweepStep) {
      bar->setValue(y);
      view.viewport()->render(&frame);
    }
    bar->setValue(0);
  }

  int controllers() const {
    int alive = 0;
    const auto& cells = view.tileCells();
    for (int i = 0; i < cells.count(); ++i) {
      alive += cells.controller(i) != nullptr ? 1 : 0;
    }
    return alive;
  }

  pelorin::FeedGridView view;
  QImage frame;
};

void frames(benchmark::State& state, pelorin::Feed::Mode mode) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  Grid large(*service.account, mode, 5000);
  Grid small(*service.account, mode, 50);
  if (large.view.verticalScrollBar()->maximum() < sweepRange ||
      small.view.verticalScrollBar()->maximum() < sweepRange) {
    state.SkipWithError("a grid is shorter than the sweep");
    return;
  }
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { large.sweep(); }}, {nothing, [&] { small.sweep(); }});
  state.counters["frames"] = sweepRange / sweepStep + 1;
  if (mode == pelorin::Feed::Mode::photos) {
    state.counters["controllers"] = large.controllers();
    state.counters["yardstick_controllers"] = small.controllers();
  }
}

void SquareFrameByFeedSize(benchmark::State& state) {
  frames(state, pelorin::Feed::Mode::recent);
}
BENCHMARK(SquareFrameByFeedSize)->Iterations(40)->Unit(benchmark::kMillisecond);

void TileFrameByFeedSize(benchmark::State& state) {
  frames(state, pelorin::Feed::Mode::photos);
}
BENCHMARK(TileFrameByFeedSize)->Iterations(40)->Unit(benchmark::kMillisecond);

void WheelStepAgainstFrame(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  Grid grid(*service.account, pelorin::Feed::Mode::photos, 5000);
  QWidget* viewport = grid.view.viewport();
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  bool down = false;
  const auto wheel = [&] {
    down = !down;
    QWheelEvent step(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &step);
  };
  grid.view.verticalScrollBar()->setValue(1200);
  const auto render = [&] { viewport->render(&grid.frame); };
  bench::paired(state, {render, wheel}, {render, render});
}
BENCHMARK(WheelStepAgainstFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
