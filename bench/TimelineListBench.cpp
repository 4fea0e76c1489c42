// The painting of the timeline list's parts, offscreen, pictures in memory:
//  - RailPaintByTrackLength: the month rail as the list places it (74 × 860) painted with a
//    track of 2,400 months against one of 24, in turns, the highlight a third of the way down;
//    goal a ratio of at most 1.2 (the strides bound the ticks and labels by the rail's height,
//    whatever the track holds).
//  - CardPaintByTiles: a card 1000 points wide with 20 tiles against the same card with one,
//    their pictures (680 pixels) in the page's cache and scaled by an earlier frame; goal at most
//    3 (twenty blits covering the area one covers, the corner clip only where a tile reaches a
//    rounded corner).
//  - ScrolledFrameByLoadedRows, WheelStepByFrame, SeekJumpByFrame: the whole list, 1340 × 860
//    offscreen, its memories of 20 tiles showing photo-like pictures: a scrolled frame with
//    5,000 memories against 50, a wheel notch and a seek's jump to row 4,000 each against a
//    frame that paints every row on screen, and the picture controllers alive.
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
#include "pelorin/timeline/TimelineListView.hpp"
#include "fixtures/Images.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"
#include "support/WallPictures.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QThreadPool>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <functional>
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

// A memory of `tiles` tiles laid out as photos of `seed` come, tile k showing `pictureOf(k)`
// cached in `previews` under `addressOf(k)`.
pelorin::TimelineItem memory(const std::string& id, int tiles, pelorin::FeedPreviews& previews,
                             const pelorin::ServiceHosts& hosts, unsigned seed,
                             const std::function<std::string(int)>& addressOf,
                             const std::function<QImage(int)>& pictureOf,
                             const std::string& date = "2024-08-03T09:00:00Z") {
  const std::string record = R"({"id":")" + id +
                             R"(","title":"周末的海边","description":"风很大，沙滩很暖。",)"
                             R"("photoCount":40,"visibility":"PRIVATE"})";
  const ostrel::JsonDocument document(record);
  auto card = pelorin::FeedCard::build(pelorin::CardResponse::read(document.root()), true, false,
                                       hosts);
  const auto ratios = bench::photoRatios(tiles, seed);
  std::vector<pelorin::TimelineTile> made;
  for (int k = 0; k < tiles; ++k) {
    auto image = pelorin::FeedImage::vetted(addressOf(k), true, hosts);
    previews.insert(QString::fromLatin1(image->address()), pictureOf(k));
    made.push_back({id + "-" + std::to_string(k), *image, ratios[static_cast<std::size_t>(k)]});
  }
  return pelorin::TimelineItem({.card = *card,
                                .date = pelorin::FeedCard::parseDate(date),
                                .location = "舟山 · 中国",
                                .organization = std::nullopt,
                                .automatic = false,
                                .tiles = std::move(made),
                                .groupPhotoIDs = {}});
}

// A memory whose tiles all show one gradient picture of 680 pixels, each under its own address.
pelorin::TimelineItem memory(const std::string& id, int tiles, pelorin::FeedPreviews& previews,
                             const pelorin::ServiceHosts& hosts) {
  static const QImage picture = bench::previewPicture(QSize(680, 453));
  return memory(
      id, tiles, previews, hosts, 79,
      [&](int k) { return "/api/files/" + id + "-" + std::to_string(k) + ".jpg"; },
      [](int) { return picture; });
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

// One frame at 60 Hz, in milliseconds.
constexpr double frameBudget = 1000.0 / 60;

// The list as the timeline page shows it, 1340 × 860, given `count` memories of 20 tiles at
// once; the tiles show 32 distinct photo-like pictures of 480 × 320, all in the page's cache (the
// account stays signed out, so nothing is read from the service and the pager adds nothing).
struct ListScene {
  static constexpr int tiles = 20;
  static constexpr int pictures = 32;

  explicit ListScene(int count)
      : hosts(pelorin::ServiceHosts::of(account.settings())),
        list(account, {true, std::nullopt}, previews, QStringLiteral("bench"), {}, {}, nullptr,
             QTimeZone::utc()) {
    static const std::vector<QImage> photos = [] {
      std::vector<QImage> made;
      for (int k = 0; k < pictures; ++k) {
        const fixtures::RgbImage pixels =
            fixtures::photoLike(480, 320, static_cast<std::uint32_t>(k));
        made.push_back(QImage(pixels.pixels.data(), pixels.width, pixels.height,
                              pixels.width * 3, QImage::Format_RGB888)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied));
      }
      return made;
    }();
    std::vector<pelorin::TimelineItem> items;
    items.reserve(static_cast<std::size_t>(count));
    const QDateTime newest(QDate(2026, 11, 30), QTime(9, 0), QTimeZone::utc());
    for (int m = 0; m < count; ++m) {
      const auto picture = [m](int k) { return (m * tiles + k) % pictures; };
      const QString id = QStringLiteral("m%1").arg(m);
      items.push_back(memory(
          id.toStdString(), tiles, previews, hosts, static_cast<unsigned>(m),
          [&](int k) {
            return QStringLiteral("/api/files/photo-%1.jpg").arg(picture(k)).toStdString();
          },
          [&](int k) { return photos[static_cast<std::size_t>(picture(k))]; },
          newest.addDays(-m).toString(Qt::ISODate).toStdString()));
    }
    list.resize(1340, 860);
    list.show();
    QCoreApplication::processEvents();
    list.adoptRows(items);
    ids.reserve(items.size());
    for (const auto& item : items) {
      ids.push_back(item.id());
    }
    QCoreApplication::processEvents();
  }

  QScrollBar& bar() const { return *list.scrollArea()->verticalScrollBar(); }
  // Row `row` at the top of the viewport, shift points further down the list.
  int rowTop(int row, int shift = 0) const {
    return pelorin::TimelineListView::topSpace + row * list.rowHeight() + shift;
  }
  // Every row on screen painted anew and shown, as a scroll that is no blit paints them.
  void frame() {
    list.rows()->update();
    QCoreApplication::processEvents();
  }
  // Settles at `top` with its pictures scaled: the pool's copies arrive and are painted.
  void settleAt(int top) {
    bar().setValue(top);
    for (int k = 0; k < 3; ++k) {
      QThreadPool::globalInstance()->waitForDone();
      frame();
    }
  }
  int controllers() const {
    const pelorin::RemoteImageCells& cells = list.canvas().cells();
    const auto kept = cells.kept();
    int alive = 0;
    for (int k = kept.first; k < kept.end; ++k) {
      alive += cells.controller(k) != nullptr ? 1 : 0;
    }
    return alive;
  }

  pelorin::Account account;
  pelorin::FeedPreviews previews;
  pelorin::ServiceHosts hosts;
  pelorin::TimelineListView list;
  std::vector<std::string> ids;
};

// A scrolled frame, half a row at a time between two places near row 10, with 5,000 memories
// loaded against 50; goal a ratio of at most 1.1 (rows, hit tests and the visible range are
// arithmetic, and only rows on screen are painted). Also the picture controllers alive at the
// same place, goal at most 10 % more with 5,000.
void ScrolledFrameByLoadedRows(benchmark::State& state) {
  ListScene many(5000);
  ListScene few(50);
  const auto stepper = [](ListScene& scene) {
    return [&scene, shift = 0]() mutable {
      shift = shift == 0 ? scene.list.rowHeight() / 2 : 0;
      scene.bar().setValue(scene.rowTop(10, shift));
      scene.list.rows()->update();
      QCoreApplication::processEvents();
    };
  };
  for (ListScene* scene : {&many, &few}) {
    scene->settleAt(scene->rowTop(10, scene->list.rowHeight() / 2));
    scene->settleAt(scene->rowTop(10));
  }
  const auto nothing = [] {};
  bench::paired(state, {nothing, stepper(many)}, {nothing, stepper(few)});
  state.counters["controllers"] = many.controllers();
  state.counters["yardstick_controllers"] = few.controllers();
  state.counters["rows_painted"] = many.list.shownRows().second - many.list.shownRows().first;
}
BENCHMARK(ScrolledFrameByLoadedRows)->Iterations(100)->Unit(benchmark::kMillisecond);

// One wheel notch (three steps of 48 points), down and up in turns, until what it uncovered is
// painted and shown, against a frame that paints every row on screen; goal a ratio of at most
// 0.5 (the rows on screen move by a blit, only the uncovered band is painted).
// "of_60hz_frame" gives the same time against a 60 Hz frame.
void WheelStepByFrame(benchmark::State& state) {
  ListScene scene(5000);
  scene.settleAt(scene.rowTop(10) - 144);
  scene.settleAt(scene.rowTop(10));
  QWidget* rows = scene.list.rows();
  const QPointF at(rows->width() / 2.0, rows->height() / 2.0);
  int notch = -120;
  const auto wheel = [&] {
    QWheelEvent event(at, rows->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    notch = -notch;
    QCoreApplication::sendEvent(rows, &event);
    QCoreApplication::processEvents();
  };
  const auto nothing = [] {};
  bench::paired(state, {nothing, wheel}, {nothing, [&] { scene.frame(); }});
  state.counters["scroll"] = scene.bar().value();
  state.counters["of_60hz_frame"] = state.counters["ms"] / frameBudget;
}
BENCHMARK(WheelStepByFrame)->Iterations(100)->Unit(benchmark::kMillisecond);

// The jump that ends a seek: from the top to row 4,000 and more (a row never shown before each
// time, its pictures cached but not yet scaled), until painted and shown, against a frame that
// paints every row on screen (pictures scaled); goal within one 60 Hz frame ("of_60hz_frame" at
// most 1). The ratio shows what scaling the new rows' 40 pictures adds.
void SeekJumpByFrame(benchmark::State& state) {
  ListScene scene(5000);
  scene.settleAt(scene.rowTop(0));
  int target = 4000;
  const auto jump = [&] {
    scene.list.scrollToCard(scene.ids[static_cast<std::size_t>(target)]);
    QCoreApplication::processEvents();
  };
  const auto back = [&] {
    target += 7;
    scene.settleAt(scene.rowTop(0));
  };
  bench::paired(state, {back, jump}, {[] {}, [&] { scene.frame(); }});
  state.counters["row"] = scene.list.visibleRow();
  state.counters["of_60hz_frame"] = state.counters["ms"] / frameBudget;
}
BENCHMARK(SeekJumpByFrame)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  return bench::runWithQt<QApplication>(argc, argv);
}
