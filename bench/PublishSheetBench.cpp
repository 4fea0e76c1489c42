// The publish sheet with many cards, covers in the cache as the grid that opened it left them:
//  - ShowToPaint: the sheet made, shown and painted whole with 2,000 cards, against the same with
//    8, in turns in one run; the goal is a ratio of at most 1.5 (only the cells in view and a
//    screen around them are set up and painted, whatever the number of cards).
//  - ScrollRepaint: one scroll step of the 2,000-card grid, painted as the event loop paints it,
//    against a whole repaint of the 8-card grid (as many cells in view); the goal is a ratio of at
//    most 1.2. paints_per_step counts the grid's paints (one per step: a step is never free).
//  - ScrollStep: the same steps of the 2,000-card grid against the same steps of a grid of 40
//    cards, the fewest that scroll over those steps with a screen of cells kept around the view
//    throughout: both pay the scroll bar, the blit and the uncovered band, so the ratio shows
//    only what the number of cards adds to a step. Same goal.
//
// Built on the cloud benchmarks' main (support/CloudBenchMain): the account is signed in to the
// stand-in, on the offscreen platform.

#include "fixtures/Images.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/PublishSelectionSheet.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"
#include "support/PhotoListing.hpp"
#include "support/SignedInService.hpp"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

constexpr int manyCards = 2000;
constexpr int fewCards = 8;
// Covers cached: the cards a first screen and the one after it reach, as a wall shows them.
constexpr int cachedCovers = 64;
// The smallest grid that scrolls over the steps below, a screen of cells kept around the view.
constexpr int scrollingCards = 40;

// The user's private photos as the listing gives them, `count` of them, shared with the sheet as
// an opener shares its list.
pelorin::PublishSelectionSheet::Cards cardsOf(int count, const pelorin::ServiceHosts& hosts) {
  const std::string page = bench::photosPage(count, [](int i) {
    return bench::ListedPhoto{.title = std::string("周末的老街 ").append(std::to_string(i)), .revision = true};
  });
  pelorin::Feed feed;
  feed.mode = pelorin::Feed::Mode::photos;
  feed.visibility = "PRIVATE";
  feed.personalOnly = true;
  feed.merge(QByteArray::fromStdString(page), hosts);
  return std::make_shared<const std::vector<pelorin::FeedCard>>(std::move(feed.cards));
}

// Photo-like covers of the list size, each card its own. The cache keeps some 40 of them (by
// cost), the ones used last: the last cards first, so that the cards the sheet opens on are the
// ones the cache still holds, as after a wall scrolled back to its top.
void cacheCovers(pelorin::FeedPreviews& previews, const pelorin::ServiceHosts& hosts) {
  for (int i = cachedCovers - 1; i >= 0; --i) {
    const fixtures::RgbImage pixels = fixtures::photoLike(680, 453, static_cast<std::uint32_t>(i));
    const QImage cover = QImage(pixels.pixels.data(), pixels.width, pixels.height, pixels.width * 3,
                                QImage::Format_RGB888)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto image = pelorin::FeedImage::vetted("/api/files/" + bench::cloudPhotoId(i) + ".jpg", true, hosts);
    previews.insert(QString::fromLatin1(image->address()), cover);
  }
}

// Makes, shows and paints a sheet; gives it back shown.
std::unique_ptr<pelorin::PublishSelectionSheet>
showSheet(pelorin::Account& account, const pelorin::PublishSelectionSheet::Cards& cards,
          pelorin::FeedPreviews& previews) {
  auto sheet = std::make_unique<pelorin::PublishSelectionSheet>(account, cards, previews);
  sheet->show();
  QCoreApplication::processEvents();
  sheet->repaint();
  return sheet;
}

struct PaintCounter final : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }
};

// One scroll step: down and back over the first two screens, one step each time, painted as the
// event loop paints it after a wheel step.
void scrollStep(QScrollBar& bar, int& step) {
  const int span = 2 * bar.pageStep();
  const int y = (step * bar.singleStep()) % (2 * span);
  bar.setValue(y < span ? y : 2 * span - y);
  ++step;
  QCoreApplication::processEvents();
}

// The account signed in to the stand-in, with the covers of the cards in the previews.
struct Stage {
  bench::SignedInService service;
  pelorin::Account& account = *service.account;
  pelorin::ServiceHosts hosts = pelorin::ServiceHosts::of(account.settings());
  pelorin::FeedPreviews previews;
  Stage() { cacheCovers(previews, hosts); }
  // A sheet of `count` cards, shown and painted.
  std::unique_ptr<pelorin::PublishSelectionSheet> show(int count) {
    return showSheet(account, cardsOf(count, hosts), previews);
  }
};

bool ready(benchmark::State& state) {
  if (!bench::cloudSandboxRefusal().empty()) {
    state.SkipWithError(bench::cloudSandboxRefusal().c_str());
    return false;
  }
  return true;
}

void ShowToPaint(benchmark::State& state) {
  if (!ready(state)) {
    return;
  }
  Stage stage;
  pelorin::Account& account = stage.account;
  const pelorin::ServiceHosts& hosts = stage.hosts;
  pelorin::FeedPreviews& previews = stage.previews;
  const auto many = cardsOf(manyCards, hosts);
  const auto few = cardsOf(fewCards, hosts);
  std::unique_ptr<pelorin::PublishSelectionSheet> shown;
  const auto close = [&] {
    shown.reset();
    QCoreApplication::processEvents();
  };
  bench::paired(state, {close, [&] { shown = showSheet(account, many, previews); }},
                {close, [&] { shown = showSheet(account, few, previews); }});
  close();
  state.counters["cards"] = manyCards;
  state.counters["cached_covers"] = static_cast<double>(previews.count());
}
BENCHMARK(ShowToPaint)->Iterations(30)->Unit(benchmark::kMillisecond);

void ScrollRepaint(benchmark::State& state) {
  if (!ready(state)) {
    return;
  }
  Stage stage;
  const auto large = stage.show(manyCards);
  const auto small = stage.show(fewCards);
  auto* largeGrid = static_cast<QAbstractScrollArea*>(large->grid());
  auto* smallGrid = static_cast<QAbstractScrollArea*>(small->grid());
  QScrollBar* bar = largeGrid->verticalScrollBar();
  // Counts the grid's paints, so a step that painted nothing cannot pass for a fast one.
  PaintCounter counter;
  largeGrid->viewport()->installEventFilter(&counter);
  int step = 0;
  const auto nothing = [] {};
  bench::paired(state,
                {nothing, [&] { scrollStep(*bar, step); }},
                {nothing, [&] { smallGrid->viewport()->repaint(); }});
  state.counters["cards"] = manyCards;
  state.counters["paints_per_step"] = static_cast<double>(counter.paints) / step;
}
BENCHMARK(ScrollRepaint)->Iterations(200)->Unit(benchmark::kMillisecond);

void ScrollStep(benchmark::State& state) {
  if (!ready(state)) {
    return;
  }
  Stage stage;
  const auto large = stage.show(manyCards);
  const auto small = stage.show(scrollingCards);
  QCoreApplication::processEvents();
  PaintCounter largePaints;
  PaintCounter smallPaints;
  const auto stepper = [&state](pelorin::PublishSelectionSheet& sheet, PaintCounter& paints) {
    auto* grid = static_cast<QAbstractScrollArea*>(sheet.grid());
    grid->viewport()->installEventFilter(&paints);
    QScrollBar* bar = grid->verticalScrollBar();
    if (bar->maximum() < 2 * bar->pageStep()) {
      state.SkipWithError("the smaller grid does not scroll over two screens");
    }
    return [bar, step = 0]() mutable { scrollStep(*bar, step); };
  };
  const auto nothing = [] {};
  bench::paired(state, {nothing, stepper(*large, largePaints)},
                {nothing, stepper(*small, smallPaints)});
  state.counters["cards"] = manyCards;
  state.counters["yardstick_cards"] = scrollingCards;
  state.counters["paints_per_step"] = static_cast<double>(largePaints.paints) / state.iterations();
  state.counters["yardstick_paints_per_step"] =
      static_cast<double>(smallPaints.paints) / state.iterations();
}
BENCHMARK(ScrollStep)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
