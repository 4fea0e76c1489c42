// What the upload's service calls cost around the transfer of a photo:
//  - RoundTrip/<MB>: one photo of 1 or 20 MB from a new ticket (init, the ticket check, the
//    transfer through a transport made with the transfer settings, confirmation), against the
//    same bytes PUT alone to a plain presigned address through the same transport; the goal is
//    a ratio of at most 1.3 at 20 MB (the three JSON calls are small beside the bytes).
//  - TicketCheck: decoding a ticket answer and checking it into its transfer request, without a
//    network; the goal is at most 20 µs.
//
// Built on the cloud benchmarks' main (support/CloudBenchMain): the account is signed in to the
// stand-in, on the offscreen platform.

#include "fixtures/Await.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Uuid.hpp"
#include "pelorin/account/NetworkTransport.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "pelorin/upload/UploadHarness.hpp"
#include "standin/api/StorageHost.hpp"
#include "standin/images/DemoPictures.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/Paired.hpp"
#include "support/SignedInService.hpp"

#include <benchmark/benchmark.h>

namespace {

// A JPEG of exactly `bytes` bytes: a small picture padded after its end.
QByteArray jpegOf(std::int64_t bytes) {
  std::string picture = standin::makeDemoPhoto(1, 640, 480, 1);
  picture.resize(static_cast<std::size_t>(bytes), '\0');
  return QByteArray::fromStdString(picture);
}

void RoundTrip(benchmark::State& state) {
  if (!bench::cloudSandboxRefusal().empty()) {
    state.SkipWithError(bench::cloudSandboxRefusal().c_str());
    return;
  }
  bench::SignedInService service;
  fixtures::TempDir folder;
  pelorin::CloudUpload queue(*service.account, folder.path());
  fixtures::await(queue.start(uploadtest::photos(1), "", std::nullopt));
  const pelorin::UploadBatch saved = *queue.state().batch;
  const std::int64_t size = state.range(0) << 20;
  const QByteArray jpeg = jpegOf(size);
  pelorin::NetworkTransport transport(pelorin::transferSettings(service.account->settings()));

  const auto send = [&](pelorin::ServiceRequest request) {
    request.body = jpeg;
    if (fixtures::await(transport.send(std::move(request))).status != 200) {
      state.SkipWithError("the transfer was refused");
    }
  };
  const bench::Step upload{[] {},
                           [&] {
                             pelorin::UploadBatch batch = saved;
                             batch.clientID = ostrel::Uuid::random().text();
                             const auto ticket =
                                 fixtures::await(queue.newTicket(batch, "IMG_0412.jpg", size));
                             send(ticket.request(queue.owner(), service.account->settings(), size));
                             batch = ticket.recordedIn(batch, "digest");
                             batch.pending->transferred = true;
                             benchmark::DoNotOptimize(
                                 fixtures::await(queue.confirm(batch, "IMG_0412.jpg")));
                           }};
  pelorin::ServiceRequest plain;
  plain.url = QUrl(QString::fromStdString(service.standin->presignUpload("bench/plain.jpg")));
  plain.method = "PUT";
  plain.headers = {{"Content-Type", "image/jpeg"}};
  plain.limits.deadline = std::chrono::minutes(10);
  const bench::Step transferAlone{[] {}, [&] { send(plain); }};
  bench::paired(state, upload, transferAlone);
}
BENCHMARK(RoundTrip)->Arg(1)->Arg(20)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

void TicketCheck(benchmark::State& state) {
  const std::string owner = "8c1f2e4a-7b3d-4c2a-9e1f-0a1b2c3d4e5f";
  const std::string photo = "0f8c3a52-8d7e-4b8a-9a57-3c2d1e0f9a10";
  const std::string key = "private/uploads/users/" + owner + "/photos/" + photo + "/original.jpg";
  const QByteArray reply = QByteArray::fromStdString(
      R"({"success":true,"upload":{"objectKey":")" + key +
      R"(","uploadUrl":"https://uploads.storage.example.com/)" + key +
      R"(?expires=1766000000000&size=20971520&signature=)" + std::string(64, 'a') +
      R"("},"photo":{"photoId":")" + photo +
      R"("},"session":{"id":"5e0f6a7e-1c2b-4d3e-8f90-a1b2c3d4e5f6"},"resumeToken":")" +
      std::string(43, 'T') + "\"}");
  pelorin::ServiceSettings settings;
  settings.imageHost1 = "img1.example.com";
  settings.imageHost2 = "img2.example.com";
  settings.storageHostSuffix = ".storage.example.com";
  for (auto _ : state) {
    benchmark::DoNotOptimize(pelorin::UploadTicket::decode(reply).request(owner, settings, 20 << 20));
  }
}
BENCHMARK(TicketCheck)->Unit(benchmark::kMicrosecond);

} // namespace
