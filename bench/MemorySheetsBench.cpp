// The share links sheet's list, offscreen:
//  - FirstPaint: a list view made, handed 10,000 links and painted for the first time, against
//    the same with 10 links, in turns in one run; the goal is a ratio of at most 2 (only the
//    rows in view are laid out and painted, whatever the number of links).

#include "pelorin/cloud/CloudRecords.hpp"
#include "pelorin/cloud/MemoryLinksListView.hpp"
#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Links in every state, with long addresses and summaries of every kind.
std::vector<pelorin::MemoryLink> linksOf(int count) {
  std::vector<pelorin::MemoryLink> links;
  links.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    pelorin::MemoryLink link;
    link.id = "link-" + std::to_string(i);
    link.url = "https://share.example.com/s/" + std::string(43, static_cast<char>('a' + i % 26));
    link.isExpired = i % 7 == 3;
    link.isRevoked = i % 11 == 5;
    if (i % 4 != 0) {
      link.expiresAt = "2025-01-31T10:00:00.000Z";
    }
    link.password = i % 3 == 0;
    link.requireAuth = i % 2 == 0;
    link.accessCount = i;
    links.push_back(std::move(link));
  }
  return links;
}

// Makes a list, hands it `links` and paints it once: what opening the sheet costs the list.
struct FirstPaint {
  explicit FirstPaint(int count) : prepared(linksOf(count)) {}

  bench::Step step() {
    return {[this] {
              view.reset();
              links = prepared;
              image.fill(Qt::black);
            },
            [this] {
              view = std::make_unique<pelorin::MemoryLinksListView>(QTimeZone::utc());
              view->resize(500, pelorin::MemoryLinksListView::listHeight);
              view->setLinks(std::move(links));
              QPainter painter(&image);
              view->render(&painter);
            }};
  }

  std::vector<pelorin::MemoryLink> prepared;
  std::vector<pelorin::MemoryLink> links;
  std::unique_ptr<pelorin::MemoryLinksListView> view;
  QImage image{500, pelorin::MemoryLinksListView::listHeight, QImage::Format_ARGB32_Premultiplied};
};

void BM_FirstPaint(benchmark::State& state) {
  FirstPaint many(10'000);
  FirstPaint few(10);
  bench::paired(state, many.step(), few.step());
}
BENCHMARK(BM_FirstPaint)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv, [] {});
}
