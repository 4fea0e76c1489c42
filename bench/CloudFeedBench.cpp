// Paging a cloud listing:
//  - LoadPhotosPage: one page of 36 cloud photos through Feed::load (request, decoding on the
//    pool, cards built and merged) against the same GET through Account::request followed by the
//    codec's parse alone, in turns against the stand-in in process; the goal is a ratio of at
//    most 1.3.
//  - MergeDeepPage: merging page 50 into a feed that holds 1,764 cards against merging page 1
//    into an empty feed; the goal is a ratio of at most 1.5 (held ids are looked up in a set,
//    never rescanned).
//
// Built on the cloud benchmarks' main (support/CloudBenchMain), which enters the loopback
// sandbox so that the stand-in answers under the build's service names.

#include "fixtures/Await.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "standin/Standin.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"
#include "support/SignedInService.hpp"

#include <QSslCertificate>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int pageSize = 36;

// The stand-in with one user owning a page and a half of photos, and the account signed in as
// that user.
struct Service : bench::SignedInService {
  Service()
      : SignedInService(
            [](standin::Standin& standin, const standin::User& user) {
              for (int i = 0; i < pageSize * 3 / 2; ++i) {
                standin::PhotoSeed seed;
                seed.title = "周末的老街 " + std::to_string(i);
                seed.jpeg = standin::makeDemoPhoto(static_cast<std::size_t>(i), 48, 32, 1);
                standin::seedPhoto(standin.store(), user.id, seed);
              }
            },
            std::string("林晓")) {}
};

void LoadPhotosPage(benchmark::State& state) {
  if (!bench::cloudSandboxRefusal().empty()) {
    state.SkipWithError(bench::cloudSandboxRefusal().c_str());
    return;
  }
  Service service;
  pelorin::Account& account = *service.account;
  pelorin::Feed start;
  start.mode = pelorin::Feed::Mode::photos;
  const QString path = QString::fromStdString(start.path(""));
  if (fixtures::await(start.load(account)).cards.size() != pageSize) {
    state.SkipWithError("the page did not hold 36 cards");
    return;
  }
  const auto nothing = [] {};
  bench::paired(state,
                {nothing,
                 [&] {
                   const pelorin::Feed next = fixtures::await(start.load(account));
                   benchmark::DoNotOptimize(next.cards.data());
                 }},
                {nothing, [&] {
                   const QByteArray body =
                       fixtures::await(account.request(pelorin::ServiceCall(path)));
                   const ostrel::JsonDocument document(std::string_view(body.data(), body.size()));
                   benchmark::DoNotOptimize(&document);
                 }});
  state.counters["cards"] = pageSize;
}
BENCHMARK(LoadPhotosPage)->Iterations(300)->Unit(benchmark::kMillisecond);

// Page `number` of a cloud photo listing, as the service sends it.
std::string photosPage(int number) {
  std::string out = R"({"photos": [)";
  for (int i = 0; i < pageSize; ++i) {
    const std::string id = "photo_" + std::to_string(number) + "_" + std::to_string(i);
    const std::string revision = "rev_" + std::to_string(number) + "_" + std::to_string(i);
    const auto address = [&](const char* variant) {
      return "https://img1.pelorin.test/revisions/" + revision + "/" + variant + ".jpg";
    };
    out += (i ? ", " : "") + std::string(R"({"id": ")") + id +
           R"(", "title": "周末的老街", "filename": "IMG_)" + std::to_string(1000 + i) +
           R"(.jpg", "description": "和朋友们走过的老街、湖边与夜市。", "visibility": "PRIVATE", )"
           R"("currentRevisionId": ")" +
           revision + R"(", "takenAt": "2024-05-01T08:30:00.000Z", "city": "杭州", )" +
           R"("user": {"name": "林晓", "username": "linxiao"}, "url": ")" + address("detail") +
           R"(", "listUrl": ")" + address("list") + R"(", "thumbnailUrl": ")" +
           address("thumbnail") + R"(", "detailUrl": ")" + address("detail") +
           R"(", "width": 4032, "height": 3024})";
  }
  return out + R"(], "totalPages": 100, "total": 3600})";
}

void MergeDeepPage(benchmark::State& state) {
  const pelorin::ServiceHosts hosts(QStringLiteral("https://api.pelorin.test"),
                                    QStringLiteral("img1.pelorin.test"),
                                    QStringLiteral("img2.pelorin.test"));
  pelorin::Feed empty;
  empty.mode = pelorin::Feed::Mode::photos;
  pelorin::Feed deep = empty;
  for (int page = 1; page < 50; ++page) {
    deep.merge(QByteArray::fromStdString(photosPage(page)), hosts);
  }
  if (deep.cards.size() != 49 * pageSize) {
    state.SkipWithError("the deep feed did not hold 1,764 cards");
    return;
  }
  const QByteArray first = QByteArray::fromStdString(photosPage(1));
  const QByteArray fiftieth = QByteArray::fromStdString(photosPage(50));
  pelorin::Feed subject;
  pelorin::Feed yardstick;
  bench::paired(state, {[&] { subject = deep; }, [&] { subject.merge(fiftieth, hosts); }},
                {[&] { yardstick = empty; }, [&] { yardstick.merge(first, hosts); }});
  state.counters["cards"] = static_cast<double>(subject.cards.size());
}
BENCHMARK(MergeDeepPage)->Iterations(400)->Unit(benchmark::kMillisecond);

} // namespace
