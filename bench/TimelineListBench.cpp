// The painting of the timeline list's parts, offscreen, pictures in memory:
//  - RailPaintByTrackLength: the month rail as the list places it (74 × 860) painted with a
//    track of 2,400 months against one of 24, in turns, the highlight a third of the way down;
//    goal a ratio of at most 1.2 (the strides bound the ticks and labels by the rail's height,
//    whatever the track holds).
//  - CardPaintByTiles: a card 1000 points wide with 20 tiles against the same card with one,
//    their pictures (680 pixels) in the page's cache and scaled by an earlier frame; goal at most
//    3 (twenty blits covering the area one covers, the corner clip only where a tile reaches a
//    rounded corner).
//
// Nothing here talks to the stand-in: the account stays signed out and every picture is cached.

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/timeline/MonthRailCanvas.hpp"
#include "pelorin/timeline/TimelineCardCanvas.hpp"
#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"
#include "support/WallPictures.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int paintsPerStep = 20;

std::vector<pelorin::TimelineMonth> track(int count) {
  std::vector<pelorin::TimelineMonth> months;
  const std::int64_t newest = 2026 * 12 + 11;
  for (int k = 0; k < count; ++k) {
    months.push_back(pelorin::TimelineMonth{newest - k});
  }
  return months;
}

// A shown rail of `count` months with its picture.
struct Rail {
  explicit Rail(int count) : frame(74, 860, QImage::Format_ARGB32_Premultiplied) {
    rail.resize(frame.size());
    rail.setMonths(track(count));
    rail.setCurrent(rail.months()[static_cast<std::size_t>(count / 3)]);
    rail.show();
    paint();
  }
  void paint() {
    for (int k = 0; k < paintsPerStep; ++k) {
      rail.render(&frame);
    }
  }
  pelorin::MonthRailCanvas rail;
  QImage frame;
};

void RailPaintByTrackLength(benchmark::State& state) {
  Rail long_(2400);
  Rail short_(24);
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { long_.paint(); }}, {nothing, [&] { short_.paint(); }});
  state.counters["ticks"] = long_.rail.drawn().ticks;
  state.counters["labels"] = long_.rail.drawn().labels;
  state.counters["yardstick_ticks"] = short_.rail.drawn().ticks;
}
BENCHMARK(RailPaintByTrackLength)->Iterations(200)->Unit(benchmark::kMillisecond);

// A memory of `tiles` tiles, each picture cached in `previews`.
pelorin::TimelineItem memory(const std::string& id, int tiles, pelorin::FeedPreviews& previews,
                             const pelorin::ServiceHosts& hosts) {
  const std::string record = R"({"id":")" + id +
                             R"(","title":"周末的海边","description":"风很大，沙滩很暖。",)"
                             R"("photoCount":40,"visibility":"PRIVATE"})";
  const ostrel::JsonDocument document(record);
  auto card = pelorin::FeedCard::build(pelorin::CardResponse::read(document.root()), true, false,
                                       hosts);
  static const QImage picture = bench::previewPicture(QSize(680, 453));
  const auto ratios = bench::photoRatios(tiles, 79);
  std::vector<pelorin::TimelineTile> made;
  for (int k = 0; k < tiles; ++k) {
    const std::string tile = id + "-" + std::to_string(k);
    auto image = pelorin::FeedImage::vetted("/api/files/" + tile + ".jpg", true, hosts);
    previews.insert(QString::fromLatin1(image->address()), picture);
    made.push_back({tile, *image, ratios[static_cast<std::size_t>(k)]});
  }
  return pelorin::TimelineItem({.card = *card,
                                .date = pelorin::FeedCard::parseDate("2024-08-03T09:00:00Z"),
                                .location = "舟山 · 中国",
                                .organization = std::nullopt,
                                .automatic = false,
                                .tiles = std::move(made),
                                .groupPhotoIDs = {}});
}

void CardPaintByTiles(benchmark::State& state) {
  pelorin::Account account;
  pelorin::FeedPreviews previews;
  const auto hosts = pelorin::ServiceHosts::of(account.settings());
  const std::vector<pelorin::TimelineItem> items{memory("m1", 20, previews, hosts),
                                                 memory("m2", 1, previews, hosts)};
  pelorin::TimelineCardCanvas canvas(account, previews);
  canvas.setItems(items);
  canvas.setWidth(1000);
  canvas.setVisible(0, 2);
  QImage frame(1000, static_cast<int>(canvas.geometry().height()),
               QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&](int index) {
    for (int k = 0; k < paintsPerStep; ++k) {
      QPainter painter(&frame);
      canvas.paint(painter, index, QPointF(0, 0), 1);
    }
  };
  const auto clear = [&] { frame.fill(pelorin::Palette::canvas()); };
  // The first frames scale the pictures.
  paint(0);
  paint(1);
  bench::paired(state, {clear, [&] { paint(0); }}, {clear, [&] { paint(1); }});
  state.counters["tiles"] = static_cast<double>(canvas.frames(0).size());
}
BENCHMARK(CardPaintByTiles)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  return bench::runWithQt<QApplication>(argc, argv);
}
