// How fast the stand-in answers, so it is never the bottleneck of a client test:
//   - ProfileOverTls: 1,000 authenticated GETs of /api/auth/me over one kept-alive TLS
//     connection (bearer check, user read, JSON answer, journal entry);
//   - TokenLookup: 1,000 plain token look-ups in the stand-in's SQLite store (digest and one
//     indexed SELECT), the floor an authenticated request cannot go below.
// Both report requests per second; their ratio is the cost of HTTPS, routing and the contract
// checks per request. The stand-in listens on a free loopback port here, outside the sandbox.
//   - FeedListing/N: one page of each feed on the demo seed (the square in both orders, the
//     demo user's memories, cloud photos, a search of them and one memory), answered by the
//     router in process: what a listing costs beyond the request itself.

#include "fixtures/TempDir.hpp"
#include "standin/Standin.hpp"
#include "standin/store/Tokens.hpp"
#include "standin/store/Users.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <openssl/pem.h>

namespace {

constexpr int requestCount = 1000;

// A stand-in on a free port, keeping its data in `folder`.
standin::Config benchConfig(const fixtures::TempDir& folder) {
  standin::Config config;
  config.dataFolder = folder / "standin";
  config.port = 0;
  config.kdf = standin::KdfCost{4, 8, 1};
  return config;
}

struct Service {
  Service() {
    standin.emplace(benchConfig(folder));
    const auto user = standin->accounts().createUser("bench@example.com", std::nullopt, "pw");
    token = standin->accounts().issueToken(user.id);
    standin->start();
  }

  fixtures::TempDir folder;
  std::optional<standin::Standin> standin;
  std::string token;
};

Service& service() {
  static Service instance;
  return instance;
}

X509_STORE* trustStore(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  X509_STORE_add_cert(store, certificate);
  X509_free(certificate);
  BIO_free(bio);
  return store;
}

void ProfileOverTls(benchmark::State& state) {
  auto& bench = service();
  httplib::SSLClient client("127.0.0.1", bench.standin->port());
  client.set_ca_cert_store(trustStore(bench.standin->authority()->certificatePem()));
  client.enable_server_certificate_verification(true);
  client.set_keep_alive(true);
  const httplib::Headers headers{{"Host", bench.standin->config().hosts.service},
                                 {"Accept", "application/json"},
                                 {"Authorization", "Bearer " + bench.token}};
  for (auto _ : state) {
    for (int i = 0; i < requestCount; ++i) {
      const auto result = client.Get("/api/auth/me", headers);
      if (!result || result->status != 200) {
        state.SkipWithError("the profile request failed");
        return;
      }
    }
    bench.standin->journal().clear();
  }
  state.counters["requests/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * requestCount, benchmark::Counter::kIsRate);
}
BENCHMARK(ProfileOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();

void TokenLookup(benchmark::State& state) {
  auto& bench = service();
  auto& store = bench.standin->store();
  for (auto _ : state) {
    for (int i = 0; i < requestCount; ++i) {
      const auto record = store.read(
          [&](standin::Database& database) { return standin::findToken(database, bench.token); });
      benchmark::DoNotOptimize(record);
    }
  }
  state.counters["requests/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * requestCount, benchmark::Counter::kIsRate);
}
BENCHMARK(TokenLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

struct DemoService {
  DemoService() {
    standin.emplace(benchConfig(folder));
    const auto credentials = standin->seedDemo("demo password");
    const auto user = standin->store().read([&](standin::Database& database) {
      return standin::findUserByEmail(database, credentials.email);
    });
    token = standin->accounts().issueToken(user->user.id);
    standin->store().read([&](standin::Database& database) {
      database.run("SELECT id FROM memories WHERE user_id = ? ORDER BY id LIMIT 1",
                   {user->user.id}, [&](const standin::SqlRow& row) { memory = row.text(0); });
    });
  }

  fixtures::TempDir folder;
  std::optional<standin::Standin> standin;
  std::string token;
  std::string memory;
};

void FeedListing(benchmark::State& state) {
  static DemoService bench;
  const std::string targets[] = {
      "/api/public/photos?limit=20&page=1&sort=recent&seed=s&enablePexels=false",
      "/api/public/photos?limit=20&page=2&sort=random&seed=s&enablePexels=false",
      "/api/memories?limit=20&offset=0",
      "/api/photos?limit=36&page=2",
      "/api/photos/semantic-search?limit=36&page=1&q=%E6%99%A8%E9%9B%BE%20%E6%9D%AD%E5%B7%9E",
      "/api/memories/" + bench.memory,
  };
  const auto& target = targets[state.range(0)];
  state.SetLabel(state.range(0) == 5 ? "/api/memories/{id}" : target.substr(0, target.find('?')));
  standin::Request request;
  request.method = "GET";
  request.host = bench.standin->config().hosts.service;
  request.target = target;
  request.path = target.substr(0, target.find('?'));
  request.query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
  request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + bench.token}};
  for (auto _ : state) {
    const auto reply = bench.standin->api().dispatch(request);
    if (reply.status != 200) {
      state.SkipWithError("the listing failed");
      return;
    }
    benchmark::DoNotOptimize(reply.body.data());
  }
}
BENCHMARK(FeedListing)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
