// Remote pictures, the parts that need no download:
//  - PreviewHit: finding a small picture in a page's FeedPreviews (a mutex, an LRU move and a
//    QImage copy) against finding the same QImage in a plain std::unordered_map, 1,000 lookups
//    over 40 pictures each, in turns; the goal is a ratio of at most 3.
//  - ListDecode680: decoding a photo-like list-size JPEG (1080 × 720, quality 90, as the service
//    serves its list variant) to 680 pixels with decodeImageBytes, the floor under a small
//    picture's load from the network and the yardstick of that load's end-to-end figure.
//
// Built on the cloud benchmarks' main (support/CloudBenchMain), which enters the loopback
// sandbox so that loads from the stand-in can join these figures.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageDecode.hpp"
#include "support/Paired.hpp"

#include <QImage>
#include <QString>
#include <benchmark/benchmark.h>
#include <span>
#include <unordered_map>
#include <vector>

namespace {

constexpr int pictureCount = 40;
constexpr int lookups = 1000;

QString address(int index) {
  return QStringLiteral("https://img1.pelorin.test/revisions/r%1/list.jpg").arg(index);
}

void PreviewHit(benchmark::State& state) {
  pelorin::FeedPreviews previews;
  std::unordered_map<QString, QImage> plain;
  std::vector<QString> addresses;
  for (int i = 0; i < pictureCount; ++i) {
    QImage picture(680, 453, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(i, 0, 0));
    addresses.push_back(address(i));
    previews.insert(addresses.back(), picture);
    plain.emplace(addresses.back(), picture);
  }
  const auto nothing = [] {};
  qint64 found = 0;
  bench::paired(state,
                {nothing,
                 [&] {
                   for (int i = 0; i < lookups; ++i) {
                     const std::optional<QImage> picture =
                         previews.find(addresses[static_cast<std::size_t>(i % pictureCount)]);
                     found += picture->width();
                   }
                 }},
                {nothing, [&] {
                   for (int i = 0; i < lookups; ++i) {
                     const QImage picture =
                         plain.find(addresses[static_cast<std::size_t>(i % pictureCount)])->second;
                     found += picture.width();
                   }
                 }});
  benchmark::DoNotOptimize(found);
}
BENCHMARK(PreviewHit)->Iterations(400)->Unit(benchmark::kMillisecond);

void ListDecode680(benchmark::State& state) {
  const fixtures::TempDir dir;
  fixtures::JpegOptions options;
  options.quality = 90;
  fixtures::writeJpeg(dir / "list.jpg", fixtures::photoLike(1080, 720), options);
  const std::string bytes = dir.read("list.jpg");
  const auto data = std::as_bytes(std::span(bytes.data(), bytes.size()));
  for (auto _ : state) {
    const imaging::Bitmap bitmap =
        imaging::decodeImageBytes(data, 680, pelorin::remotePictureLimits);
    benchmark::DoNotOptimize(bitmap.data.data());
  }
  state.counters["jpeg_kb"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(ListDecode680)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
