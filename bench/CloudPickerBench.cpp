// The cloud photo picker:
//  - ScrollRepaint: the picker's grid holding 3,000 loaded cards scrolled through the same
//    positions as a grid holding 36 (a sweep over the first screens, each position painted),
//    covers cached, in turns in one run; the goal is a ratio of at most 1.2 (only the cells in
//    view are painted, whatever the number of cards).
//  - VisibleFilter: the filter of the rebuild that follows the page bringing a picker to 3,000
//    cards with 2,000 excluded ids (visibility, identifier rule, exclusion; the cards tested
//    before keep their verdicts) against a plain loop testing only the visibility of all 3,000;
//    the goal is a ratio of at most 2.
//  - WholeFilter: the same filter over all 3,000 cards at once against the same loop: what
//    testing a card costs (no goal; a hashed lookup of an id cannot match a flag's test).
//
// Built on the cloud benchmarks' main (support/CloudBenchMain), which enters the loopback
// sandbox: the pickers load their page from the stand-in, on the offscreen platform.

#include "fixtures/Await.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"
#include "pelorin/memories/CloudPickerGridView.hpp"
#include "standin/Standin.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"
#include "support/PhotoListing.hpp"
#include "support/SignedInService.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int manyCards = 3000;
constexpr int fewCards = 36;
constexpr int excludedCount = 2000;

// A page of the photos listing holding `count` private photos (every fifth shared).
std::string pageOf(int count) {
  return bench::photosPage(count, [](int i) {
    return bench::ListedPhoto{.title = "周末的老街", .visibility = i % 5 == 4 ? "SHARED" : "PRIVATE"};
  });
}

// The stand-in answering the photos listing with each count of cards in turn, and the account
// signed in.
struct Service : bench::SignedInService {
  explicit Service(std::vector<int> counts)
      : SignedInService([counts](standin::Standin& standin, const standin::User&) {
          int from = 1;
          for (const int count : counts) {
            standin::HostileRule page;
            page.method = "GET";
            page.path = "/api/photos";
            page.from = from++;
            page.action = standin::HostileAction::Status;
            page.status = 200;
            page.body = pageOf(count);
            standin.hostile().add(page);
          }
        }) {}
};

QCoro::Task<> nothingSaved(std::vector<std::string>, ostrel::CancelToken) {
  co_return;
}

// Turns the event loop until `done` holds or ten seconds have passed.
template <class F> bool turnUntil(F done) {
  QElapsedTimer running;
  running.start();
  while (!done()) {
    if (running.elapsed() > 10'000) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A shown picker whose page has arrived, its first covers in `previews`.
std::unique_ptr<pelorin::CloudMemoryPickerSheet> openPicker(pelorin::Account& account,
                                                            pelorin::FeedPreviews& previews) {
  auto sheet = std::make_unique<pelorin::CloudMemoryPickerSheet>(
      account, previews, QStringLiteral("秋日"), pelorin::CloudPicker::Excluded{},
      [](std::vector<std::string> ids, ostrel::CancelToken token) {
        return nothingSaved(std::move(ids), std::move(token));
      },
      std::vector<std::string>{bench::cloudPhotoId(0), bench::cloudPhotoId(2)});
  sheet->show();
  if (!turnUntil([&] { return !sheet->picker().loading(); })) {
    return nullptr;
  }
  QCoreApplication::processEvents();
  return sheet;
}

// Paints the grid at every position of a sweep down the first screens and back.
void sweep(pelorin::CloudPickerGridView& grid, int range) {
  QScrollBar* bar = grid.verticalScrollBar();
  for (int y = 0; y <= range; y += 23) {
    bar->setValue(y);
    grid.viewport()->repaint();
  }
  for (int y = range; y >= 0; y -= 23) {
    bar->setValue(y);
    grid.viewport()->repaint();
  }
}

void ScrollRepaint(benchmark::State& state) {
  if (!bench::cloudSandboxRefusal().empty()) {
    state.SkipWithError(bench::cloudSandboxRefusal().c_str());
    return;
  }
  Service service({manyCards, fewCards});
  pelorin::Account& account = *service.account;
  pelorin::FeedPreviews previews;
  // The covers of the cards the sweep reaches, cached as a page that showed them would have.
  const pelorin::ServiceHosts hosts = pelorin::ServiceHosts::of(account.settings());
  QImage cover(680, 453, QImage::Format_ARGB32_Premultiplied);
  cover.fill(QColor(90, 120, 140));
  for (int i = 0; i < 2 * fewCards; ++i) {
    const auto image =
        pelorin::FeedImage::vetted("/api/files/" + bench::cloudPhotoId(i) + ".jpg", true, hosts);
    previews.insert(QString::fromLatin1(image->address()), cover);
  }
  const auto large = openPicker(account, previews);
  const auto small = openPicker(account, previews);
  if (large == nullptr || small == nullptr ||
      large->picker().feed().cards.size() != std::size_t{manyCards} ||
      small->picker().feed().cards.size() != std::size_t{fewCards}) {
    state.SkipWithError("the pages did not arrive");
    return;
  }
  const int range = small->grid().verticalScrollBar()->maximum();
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { sweep(large->grid(), range); }},
                {nothing, [&] { sweep(small->grid(), range); }});
  state.counters["positions"] = 2.0 * (range / 23 + 1);
  state.counters["shown_cards"] = static_cast<double>(large->picker().visible().size());
}
BENCHMARK(ScrollRepaint)->Iterations(40)->Unit(benchmark::kMillisecond);

// The cards of a picker whose 3,000 cards all arrived, 2,000 of their ids excluded.
struct Filtered {
  Filtered() {
    const pelorin::ServiceHosts hosts =
        pelorin::ServiceHosts::of(pelorin::ServiceSettings::fromBuild());
    feed.merge(QByteArray::fromStdString(pageOf(manyCards)), hosts);
    for (int i = 0; i < excludedCount; ++i) {
      excluded.insert(bench::cloudPhotoId(i * 3 / 2));
    }
  }

  // The plain loop: the cards whose visibility is "PRIVATE".
  std::size_t plain() const {
    std::vector<std::size_t> shown;
    shown.reserve(feed.cards.size());
    for (std::size_t i = 0; i < feed.cards.size(); ++i) {
      const auto& visibility = feed.cards[i].visibility();
      if (visibility && *visibility == "PRIVATE") {
        shown.push_back(i);
      }
    }
    return shown.size();
  }

  pelorin::Feed feed = pelorin::CloudPicker::privateFeed();
  pelorin::CloudPicker::Excluded excluded;
};

// Times `rebuild(visible)` (`rounds` times, each on a copy of `held`) against the plain loop,
// in turns.
void againstPlain(benchmark::State& state, const Filtered& cards,
                  const std::vector<std::size_t>& held, std::size_t from) {
  constexpr int rounds = 50;
  std::size_t shown = 0;
  const auto nothing = [] {};
  bench::paired(state,
                {nothing,
                 [&] {
                   for (int round = 0; round < rounds; ++round) {
                     std::vector<std::size_t> visible = held;
                     visible.reserve(cards.feed.cards.size());
                     pelorin::CloudPicker::appendVisible(cards.feed.cards, from, &cards.excluded,
                                                         visible);
                     shown += visible.size();
                   }
                 }},
                {nothing, [&] {
                   for (int round = 0; round < rounds; ++round) {
                     shown += cards.plain();
                   }
                 }});
  benchmark::DoNotOptimize(shown);
  state.counters["cards"] = static_cast<double>(cards.feed.cards.size());
}

// A rebuild as the picker makes it when the page bringing the 3,000th card arrives: the cards
// tested before keep their verdicts, the page's 36 are tested.
void VisibleFilter(benchmark::State& state) {
  const Filtered cards;
  const std::size_t before = cards.feed.cards.size() - 36;
  std::vector<std::size_t> held;
  pelorin::CloudPicker::appendVisible(cards.feed.cards, 0, &cards.excluded, held);
  held.resize(static_cast<std::size_t>(
      std::lower_bound(held.begin(), held.end(), before) - held.begin()));
  againstPlain(state, cards, held, before);
}
BENCHMARK(VisibleFilter)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same filter tested over all 3,000 cards at once (a picker that tested none before),
// against the same plain loop: what one card's test costs.
void WholeFilter(benchmark::State& state) {
  againstPlain(state, Filtered(), {}, 0);
}
BENCHMARK(WholeFilter)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
