// The timeline page's first paint against the list's alone, over the 1,000-memory demo timeline
// of the in-process stand-in (needs the loopback sandbox), offscreen at 1340 × 860, in turns in
// the same run: each side is made, shown and turned until its list holds its first page of rows,
// then painted once; the figure is the median of the turns' ratios page / list (goal: at most
// 1.2 — the header, the organizations' read and the link read beside the list cost little).

#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/timeline/MemoryTimelineView.hpp"
#include "pelorin/timeline/TimelineListView.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Median.hpp"
#include "support/SignedInService.hpp"
#include "support/TimelineDemo.hpp"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const QSize windowSize(1340, 860);

// Seconds from making `widget` to its first paint once `ready` holds.
double firstPaint(const std::function<QWidget*()>& make, const std::function<bool()>& ready) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<QWidget> widget(make());
  widget->resize(windowSize);
  widget->show();
  while (!ready()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  QImage frame(windowSize, QImage::Format_ARGB32_Premultiplied);
  widget->render(&frame);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  widget.reset();
  QCoreApplication::processEvents();
  return seconds;
}

void PageVsListFirstPaint(benchmark::State& state) {
  if (!bench::cloudSandboxRefusal().empty()) {
    state.SkipWithError(bench::cloudSandboxRefusal().c_str());
    return;
  }
  bench::SignedInService service(bench::seedTimelineDemo);
  harness::Harness h;
  std::filesystem::create_directories(h.dir / "originals");
  h.catalog(harness::jpegOriginals(h.dir / "originals", 4));
  const auto workspace = h.started(service.account.get());
  const std::filesystem::path uploads = h.dir / "Uploads";
  const pelorin::TimelineScope personal{true, std::nullopt};

  std::vector<double> pages;
  std::vector<double> lists;
  bool pageFirst = true;
  for (auto _ : state) {
    pelorin::MemoryTimelineView* page = nullptr;
    const auto pageTurn = [&] {
      pages.push_back(firstPaint(
          [&] { return page = new pelorin::MemoryTimelineView(*workspace, uploads); },
          [&] { return page->list() && page->list()->rowCount() > 0; }));
    };
    pelorin::FeedPreviews previews;
    pelorin::TimelineListView* list = nullptr;
    const auto listTurn = [&] {
      lists.push_back(firstPaint(
          [&] {
            return list = new pelorin::TimelineListView(
                       *service.account, personal, previews, QStringLiteral("token"),
                       [](const pelorin::FeedCard&) {}, [](const pelorin::FeedCard&) {});
          },
          [&] { return list->rowCount() > 0; }));
    };
    // In alternating order, so that neither pays more often for what the other left behind.
    if (pageFirst) {
      pageTurn();
      listTurn();
    } else {
      listTurn();
      pageTurn();
    }
    pageFirst = !pageFirst;
    state.SetIterationTime(pages.back());
  }
  std::vector<double> ratios;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    ratios.push_back(pages[i] / lists[i]);
  }
  state.counters["page_ms"] = bench::median(pages) * 1e3;
  state.counters["list_ms"] = bench::median(lists) * 1e3;
  state.counters["page/list"] = bench::median(ratios);
}

BENCHMARK(PageVsListFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
