// The review sheet's first paint on the offscreen platform (ReviewFirstPaint): a review whose
// template declares 10,000 sections shown until the view has painted once, against a review of
// one section, in turns in one run; the goal is a ratio of at most 5 (the view takes a screenful
// at once and the rest over later turns of the event loop).
//
// No service is needed: the sheet is given its reviews as its load would give them, under an
// account nobody signed in to (its own load ends at once as a failure).

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudReviewSheet.hpp"
#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string numbered(std::string prefix, int number) {
  prefix += std::to_string(number);
  return prefix;
}

std::vector<pelorin::CloudReviewEntry> reviewOf(int sections) {
  pelorin::CloudReviewEntry entry;
  entry.id = "r1";
  entry.assistant = "光影评片助手";
  entry.date = "2025.06.15";
  entry.score = "8 / 10";
  for (int i = 0; i < sections; ++i) {
    entry.sections.push_back({.id = numbered("field", i),
                              .label = numbered("要点 ", i),
                              .text = "曝光均衡，平均亮度 65%，明暗过渡自然，主体位于画面三分线附近。",
                              .applied = i % 7 == 0});
  }
  return {std::move(entry)};
}

bool settle(const std::function<bool()>& done) {
  for (int turn = 0; turn < 10'000 && !done(); ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

// Made once the application exists; gone before it.
std::unique_ptr<pelorin::Account> shared;

std::unique_ptr<pelorin::CloudReviewSheet> reviewSheet() {
  if (!shared) {
    shared = std::make_unique<pelorin::Account>();
  }
  auto sheet = std::make_unique<pelorin::CloudReviewSheet>(*shared, "photo-1");
  sheet->show();
  settle([&] { return sheet->content() != pelorin::CloudReviewSheet::Content::spinner; });
  return sheet;
}

void ReviewFirstPaint(benchmark::State& state) {
  const auto many = reviewSheet();
  const auto few = reviewSheet();
  const auto manyReview = reviewOf(10'000);
  const auto fewReview = reviewOf(1);
  std::vector<pelorin::CloudReviewEntry> given;
  const auto step = [&](pelorin::CloudReviewSheet& sheet,
                        const std::vector<pelorin::CloudReviewEntry>& review) {
    return bench::Step{[&] {
                         // Untimed: the review shown before goes, and the copy is made.
                         sheet.showEntries({});
                         QCoreApplication::processEvents();
                         given = review;
                       },
                       [&] {
                         sheet.showEntries(std::move(given));
                         sheet.reviewsView()->viewport()->repaint();
                       }};
  };
  bench::paired(state, step(*many, manyReview), step(*few, fewReview));
  many->showEntries(reviewOf(10'000));
  state.counters["all_written"] = settle([&] { return many->reviewsWritten(); }) ? 1.0 : 0.0;
}
BENCHMARK(ReviewFirstPaint)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv, [] { shared.reset(); });
}
