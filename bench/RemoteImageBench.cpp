// Remote pictures, the parts that need no download:
//  - PreviewHit: finding a small picture in a page's FeedPreviews (a mutex, an LRU move and a
//    QImage copy) against finding the same QImage in a plain std::unordered_map, 1,000 lookups
//    over 40 pictures each, in turns; the goal is a ratio of at most 3.
//  - ListDecode680: decoding a photo-like list-size JPEG (1080 × 720, quality 90, as the service
//    serves its list variant) to 680 pixels with decodeImageBytes, the floor under a small
//    picture's load from the network and the yardstick of that load's end-to-end figure.
//
// And loads from the stand-in, on the cloud benchmarks' main (support/CloudBenchMain), which
// enters the loopback sandbox:
//  - SmallLoad: one small picture (the list variant of a published photo, 1080 × 720) loaded
//    end to end to 680 pixels from the image host over a kept-alive connection, against
//    decodeJpeg of the same bytes to 680 pixels in the same run; the goal is a ratio of at most
//    1.5.
//  - TogetherOrInTurn: 48 small loads of as many addresses started together (as a page of cards
//    starts them), against the same 48 one after another; the goal is a ratio of at most 0.6.

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/JpegDecoder.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/FeedImage.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageDecode.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "standin/Standin.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Pictures.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"

#include <QImage>
#include <QSslCertificate>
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

constexpr int togetherCount = 48;

// Keeps nothing: the loads here need no session.
class NoStore final : public pelorin::AccountStore {
public:
  QCoro::Task<std::optional<QByteArray>> read() override { co_return std::nullopt; }
  QCoro::Task<> write(std::optional<QByteArray>) override { co_return; }
};

// The stand-in on the service's names in the sandbox, with one published photo whose list
// variant also lies on the first image host under 48 keys of its own, and the application's
// account for it.
struct Cloud {
  Cloud() {
    standin::Config config;
    config.dataFolder = folder / "standin";
    config.kdf = standin::KdfCost{4, 8, 1};
    config.threads = 16;
    service.emplace(config);
    const auto user = service->accounts().createUser("bench@example.com", std::nullopt, "pw");
    standin::PhotoSeed seed;
    seed.jpeg = fixturePhoto();
    seed.published = true;
    seed.visibility = standin::Visibility::Public;
    const auto photo = standin::seedPhoto(service->store(), user.id, seed);
    list = *standin::pictureBytes(service->store(), photo.revisionId, standin::Variant::List);
    for (int i = 0; i < togetherCount; ++i) {
      standin::seedHostedPicture(service->store(), "bench/" + std::to_string(i) + ".jpg", list);
    }
    service->start();
    pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
    settings.extraAuthorities = {
        QSslCertificate(QByteArray::fromStdString(service->authority()->certificatePem()))};
    account = std::make_unique<pelorin::Account>(settings, std::make_shared<NoStore>());
    const pelorin::ServiceHosts hosts(settings.baseText(), settings.imageHost1,
                                      settings.imageHost2);
    for (int i = 0; i < togetherCount; ++i) {
      const std::string address =
          "https://" + settings.imageHost1.toStdString() + "/bench/" + std::to_string(i) + ".jpg";
      images.push_back(*pelorin::FeedImage::vetted(address, false, hosts));
    }
  }
  ~Cloud() { service->stop(); }

  static std::string fixturePhoto() {
    const fixtures::TempDir dir;
    fixtures::JpegOptions options;
    options.quality = 92;
    fixtures::writeJpeg(dir / "photo.jpg", fixtures::photoLike(2400, 1600), options);
    return dir.read("photo.jpg");
  }

  QImage load(int index) {
    return fixtures::await(images[static_cast<std::size_t>(index)].load(*account, 680));
  }

  fixtures::TempDir folder;
  std::optional<standin::Standin> service;
  std::string list;
  std::unique_ptr<pelorin::Account> account;
  std::vector<pelorin::FeedImage> images;
};

// A stand-in of the benchmark's own, gone before the application ends; none outside the
// sandbox.
std::unique_ptr<Cloud> cloud(benchmark::State& state) {
  if (!bench::cloudSandboxRefusal().empty()) {
    state.SkipWithError(bench::cloudSandboxRefusal().c_str());
    return nullptr;
  }
  return std::make_unique<Cloud>();
}

void SmallLoad(benchmark::State& state) {
  const std::unique_ptr<Cloud> service = cloud(state);
  if (service == nullptr) {
    return;
  }
  const auto data = std::as_bytes(std::span(service->list.data(), service->list.size()));
  // The connection is opened and kept alive before the figures.
  service->load(0);
  const auto nothing = [] {};
  qint64 pixels = 0;
  bench::paired(state, {nothing, [&] { pixels += service->load(0).width(); }},
                {nothing, [&] {
                   const imaging::Bitmap bitmap = imaging::decodeJpeg(data, 680);
                   pixels += bitmap.width;
                 }});
  benchmark::DoNotOptimize(pixels);
  state.counters["jpeg_kb"] = static_cast<double>(service->list.size()) / 1024;
}
BENCHMARK(SmallLoad)->Iterations(60)->Unit(benchmark::kMillisecond);

void TogetherOrInTurn(benchmark::State& state) {
  const std::unique_ptr<Cloud> service = cloud(state);
  if (service == nullptr) {
    return;
  }
  const auto nothing = [] {};
  qint64 pixels = 0;
  bench::paired(state,
                {nothing,
                 [&] {
                   std::vector<QCoro::Task<QImage>> loads;
                   for (int i = 0; i < togetherCount; ++i) {
                     loads.push_back(service->images[static_cast<std::size_t>(i)].load(
                         *service->account, 680));
                   }
                   for (auto& load : loads) {
                     pixels += fixtures::await(std::move(load)).width();
                   }
                 }},
                {nothing, [&] {
                   for (int i = 0; i < togetherCount; ++i) {
                     pixels += service->load(i).width();
                   }
                 }});
  benchmark::DoNotOptimize(pixels);
}
BENCHMARK(TogetherOrInTurn)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
