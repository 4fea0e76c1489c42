// The two long lists of a cloud photo's sheets, on the offscreen platform:
//  - CommentsFirstPaint: the rating and comments sheet showing 20,000 comments until their view
//    has painted once, against the same sheet showing 20, in turns in one run; the goal is a
//    ratio of at most 2 (the view takes a screenful at once and the rest over later turns of the
//    event loop, and lays out only what it paints).
//  - RevisionScroll: the revision browser's list holding 2,000 revisions scrolled through the
//    positions of a list holding 20, one repaint per step, in turns; the goal is a ratio of at
//    most 1.2 (the rows are painted by one delegate, only those in view).
//
// No service is needed: the sheets are given their lists as their reads would give them, under
// an account nobody signed in to (their own loads end at once as cancellations).

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/FeedbackSheet.hpp"
#include "pelorin/cloud/RevisionBrowserSheet.hpp"
#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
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

std::vector<pelorin::PhotoComment> commentsOf(int count) {
  std::vector<pelorin::PhotoComment> comments;
  comments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    pelorin::PhotoComment comment;
    comment.id = numbered("c", i);
    comment.content = i % 3 == 0 ? "晨光打在桅杆上的那一下太好看了，构图也很干净，色调可以再暖一点点。"
                                 : "好看！";
    comment.user.name = i % 4 == 0 ? std::optional<std::string>() : numbered("摄影师 ", i % 17);
    comments.push_back(std::move(comment));
  }
  return comments;
}

pelorin::RevisionPage pageOf(int count) {
  pelorin::RevisionPage page;
  for (int i = 0; i < count; ++i) {
    pelorin::CloudRevision revision;
    revision.id = numbered("rev-", i);
    revision.operation = i % 2 == 0 ? "EDIT" : "REPLACE";
    revision.processingStatus = i % 9 == 4 ? "FAILED" : "READY";
    revision.createdAt = "2025-03-07T08:05:09.123Z";
    revision.asset = {.width = 4000, .height = 3000, .fileSize = 3'400'000};
    page.revisions.push_back(std::move(revision));
  }
  return page;
}

bool settle(const std::function<bool()>& done) {
  for (int turn = 0; turn < 10'000 && !done(); ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

// Made once the application exists; gone before it.
std::unique_ptr<pelorin::Account> shared;

pelorin::Account& theAccount() {
  if (!shared) {
    shared = std::make_unique<pelorin::Account>();
  }
  return *shared;
}

std::unique_ptr<pelorin::FeedbackSheet> feedbackSheet() {
  auto sheet = std::make_unique<pelorin::FeedbackSheet>(
      pelorin::CloudActions::forSignedIn(theAccount()), "photo-1");
  sheet->show();
  settle([&] { return !sheet->operation().busy(); });
  return sheet;
}

void CommentsFirstPaint(benchmark::State& state) {
  const auto many = feedbackSheet();
  const auto few = feedbackSheet();
  const std::vector<pelorin::PhotoComment> manyComments = commentsOf(20'000);
  const std::vector<pelorin::PhotoComment> fewComments = commentsOf(20);
  std::vector<pelorin::PhotoComment> given;
  const auto step = [&](pelorin::FeedbackSheet& sheet,
                        const std::vector<pelorin::PhotoComment>& comments) {
    return bench::Step{[&] {
                         // Untimed: the list shown before goes, and the copy is made.
                         sheet.showComments({});
                         QCoreApplication::processEvents();
                         given = comments;
                       },
                       [&] {
                         sheet.showComments(std::move(given));
                         sheet.commentsView()->viewport()->repaint();
                       }};
  };
  bench::paired(state, step(*many, manyComments), step(*few, fewComments));
  many->showComments(commentsOf(20'000));
  state.counters["all_written"] =
      settle([&] { return many->commentsWritten(); }) ? 1.0 : 0.0;
}
BENCHMARK(CommentsFirstPaint)->Iterations(30)->Unit(benchmark::kMillisecond);

std::unique_ptr<pelorin::RevisionBrowserSheet> revisionSheet(int count) {
  auto sheet = std::make_unique<pelorin::RevisionBrowserSheet>(theAccount(), std::nullopt, "photo-1");
  sheet->show();
  settle([&] { return !sheet->operation().busy(); });
  sheet->takePage(pageOf(count), std::nullopt);
  QCoreApplication::processEvents();
  return sheet;
}

// Paints the list at every position of a sweep down `range` and back.
void sweep(QListView& list, int range) {
  QScrollBar* bar = list.verticalScrollBar();
  for (int y = 0; y <= range; y += 23) {
    bar->setValue(y);
    list.viewport()->repaint();
  }
  for (int y = range; y >= 0; y -= 23) {
    bar->setValue(y);
    list.viewport()->repaint();
  }
}

void RevisionScroll(benchmark::State& state) {
  const auto few = revisionSheet(20);
  const auto many = revisionSheet(2000);
  const int range = few->list()->verticalScrollBar()->maximum();
  if (range <= 0) {
    state.SkipWithError("the short list does not scroll");
    return;
  }
  const auto nothing = [] {};
  bench::paired(state, {nothing, [&] { sweep(*many->list(), range); }},
                {nothing, [&] { sweep(*few->list(), range); }});
  state.counters["positions"] = 2.0 * (range / 23 + 1);
}
BENCHMARK(RevisionScroll)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv, [] { shared.reset(); });
}
