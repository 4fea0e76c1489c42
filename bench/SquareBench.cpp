// The public square's wall, offscreen at 1340 × 860 in a scroll area, its pictures in memory:
//  - FrameByWallSize: frames at positions down the first screens of a wall of 5,000 cards
//    against one of 50, in turns; goal a ratio of at most 1.1 (only the posts of the window are
//    built, found and painted, whatever the wall holds).
//  - BandLookupByWallSize: 1,000 band lookups of a viewport's height spread over a layout of
//    100,000 cards against the same over one of 1,000; goal at most 1.5 (a guess by proportion,
//    a short gallop and the few items near the band).
//  - RelayoutAgainstFrame: a width change of a wall of 5,000 cards (1340 and 1339 in turns: the
//    layout rebuilt with its scroll anchor and handed to the wall) against one frame; goal at
//    most 0.5.
//
// Built on the cloud benchmarks' main (support/CloudBenchMain), which enters the loopback
// sandbox: a picture the cache lacks is asked of the stand-in, never of a real host.

#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/square/SquareMasonry.hpp"
#include "pelorin/square/SquareWallCanvas.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"
#include "support/SignedInService.hpp"
#include "support/WallPictures.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

const QSize windowSize(1340, 860);
const QSize previewSize(240, 180);
constexpr int sweepStep = 37;
constexpr int sweepRange = 1600;

// A shown wall of `count` cards in a scroll area, the pictures of its first screens cached.
struct Wall {
  Wall(pelorin::Account& account, int count)
      : cards(bench::squareCards(count, pelorin::ServiceHosts::of(account.settings()))) {
    static const QImage picture = bench::previewPicture(previewSize);
    // 150 pictures of 240 × 180 take 25 MiB, within the cache's 48: none is evicted.
    for (std::size_t i = 0; i < std::min<std::size_t>(150, cards.size()); ++i) {
      previews.insert(QString::fromLatin1(cards[i].cover()->address()), picture);
    }
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    wall = new pelorin::SquareWallCanvas(account, previews);
    QObject::connect(wall, &pelorin::SquareWallCanvas::widthChanged, wall,
                     [this](double width, const QRectF& visible) { relayout(width, visible); });
    area.setWidget(wall);
    area.resize(windowSize);
    area.show();
    // The scroll range follows the wall's height once the area has laid itself out.
    QCoreApplication::processEvents();
    frame = QImage(area.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    sweep(&pictured);
  }

  void relayout(double width, const QRectF& visible) {
    masonry.resize(width, cards, visible.top(), visible.height());
    wall->setContent(masonry, cards);
  }

  // Renders the wall at every position of a sweep down its first screens; with `pictured`, also
  // tells whether every post in view drew its picture.
  void sweep(bool* pictured = nullptr) {
    QScrollBar* bar = area.verticalScrollBar();
    for (int y = 0; y <= std::min(sweepRange, bar->maximum()); y += sweepStep) {
      bar->setValue(y);
      area.viewport()->render(&frame);
      if (pictured != nullptr) {
        const QRectF seen = *wall->visibleRect();
        for (const int post : wall->builtPosts()) {
          const pelorin::RemoteImage* image = wall->cells().controller(post);
          *pictured = *pictured && (!wall->postRect(post).intersects(seen) ||
                                    (image != nullptr && image->bitmap().has_value()));
        }
      }
    }
    bar->setValue(0);
  }

  bool pictured = true;
  std::vector<pelorin::FeedCard> cards;
  pelorin::FeedPreviews previews;
  pelorin::SquareMasonry masonry;
  QScrollArea area;
  pelorin::SquareWallCanvas* wall = nullptr;
  QImage frame;
};

void FrameByWallSize(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  Wall large(*service.account, 5000);
  Wall small(*service.account, 50);
  if (!large.pictured || !small.pictured) {
    state.SkipWithError("a post in view had no picture");
    return;
  }
  if (large.area.verticalScrollBar()->maximum() < sweepRange ||
      small.area.verticalScrollBar()->maximum() < sweepRange) {
    state.SkipWithError("a wall is shorter than the sweep");
    return;
  }
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { large.sweep(); }}, {nothing, [&] { small.sweep(); }});
  state.counters["frames"] = sweepRange / sweepStep + 1;
}
BENCHMARK(FrameByWallSize)->Iterations(40)->Unit(benchmark::kMillisecond);

// 1,000 bands of 860 points spread evenly over the layout's height.
std::size_t lookups(const pelorin::SquareMasonry& layout,
                    std::vector<pelorin::SquareMasonry::Item>& found) {
  std::size_t seen = 0;
  const double span = layout.height() - 860;
  for (int band = 0; band < 1000; ++band) {
    const double top = span * band / 999;
    layout.itemsIn(top, top + 860, found);
    seen += found.size();
  }
  return seen;
}

void BandLookupByWallSize(benchmark::State& state) {
  const auto ratios = bench::photoRatios(100'000, 75);
  pelorin::SquareMasonry large(1300);
  pelorin::SquareMasonry small(1300);
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    large.append(ratios[i], i % 3 != 0);
    if (i < 1000) {
      small.append(ratios[i], i % 3 != 0);
    }
  }
  std::vector<pelorin::SquareMasonry::Item> found;
  found.reserve(256);
  std::size_t seen = 0;
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { seen += lookups(large, found); }},
                {nothing, [&] { seen += lookups(small, found); }});
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BandLookupByWallSize)->Iterations(200)->Unit(benchmark::kMillisecond);

void RelayoutAgainstFrame(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  bench::SignedInService service;
  Wall wall(*service.account, 5000);
  wall.area.verticalScrollBar()->setValue(1200);
  bool narrower = false;
  const auto nothing = [] {};
  bench::paired(state,
                {nothing,
                 [&] {
                   narrower = !narrower;
                   const double width = wall.masonry.width() + (narrower ? -1 : 1);
                   wall.relayout(width, *wall.wall->visibleRect());
                 }},
                // A steady frame: the one before it has scaled the posts' pictures.
                {[&] { wall.area.viewport()->render(&wall.frame); },
                 [&] { wall.area.viewport()->render(&wall.frame); }});
  state.counters["cards"] = static_cast<double>(wall.cards.size());
}
BENCHMARK(RelayoutAgainstFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
