// What the upload's processing adds to the work it cannot avoid: 20 photos of 12 MP, each with
// every develop control in use, through the whole queue (render on the pool, digest, ticket,
// transfer, confirmation, a save after each step, the end step), against the sum of 20 direct
// renders, digests and plain PUTs of the same bytes to a presigned address, in the same run.
// The goal is a ratio of at most 1.1. Also reported: the longest block of the GUI thread during
// the processing (goal: at most 16 ms), split into the GUI thread's own longest stretch of work
// (`gui_busy_ms`) and its longest wait for a processor (`gui_wait_ms`), with the share of each in
// the longest block; the queue file's bytes written per photo, and where the
// time of a photo goes, as medians over the photos: the pipeline's steps as its step texts
// show them (render and digest; ticket, transfer and their saves; confirmation and its save)
// beside the yardstick's render with digest and its plain PUT.
//
// PauseDuringRender: a pause at several moments of the render of a 24 MP original, and how long
// the run takes to end after it (goal: at most 300 ms).
//
// Built on the cloud benchmarks' main (support/CloudBenchMain): the stand-in runs in this
// process, the account is signed in to it, on the offscreen platform.

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Uuid.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/account/NetworkTransport.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "standin/api/StorageHost.hpp"
#include "support/CloudBenchMain.hpp"
#include "support/FullRecipe.hpp"
#include "support/Paired.hpp"
#include "support/SignedInService.hpp"
#include "support/StallWatch.hpp"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <map>

namespace {

constexpr int photoCount = 20;

// 20 photo-like originals of 4000 × 3000, generated once.
struct Originals {
  fixtures::TempDir dir;
  std::vector<ostrel::Photo> photos;

  Originals() {
    for (int n = 0; n < photoCount; ++n) {
      const std::filesystem::path path = dir / ("IMG_" + std::to_string(1000 + n) + ".jpg");
      fixtures::writeJpeg(path, fixtures::photoLike(4000, 3000, static_cast<std::uint32_t>(n)));
      ostrel::Photo photo(path);
      photo.recipe = bench::fullRecipe();
      photos.push_back(std::move(photo));
    }
  }
};

// The same photos under new ids, so that nothing is reused from an earlier round.
std::vector<ostrel::Photo> fresh(const std::vector<ostrel::Photo>& photos) {
  std::vector<ostrel::Photo> copies = photos;
  for (ostrel::Photo& photo : copies) {
    photo.id = ostrel::Uuid::random();
  }
  return copies;
}

void Pipeline(benchmark::State& state) {
  if (!bench::cloudSandboxRefusal().empty()) {
    state.SkipWithError(bench::cloudSandboxRefusal().c_str());
    return;
  }
  const Originals originals;
  bench::SignedInService service;
  fixtures::TempDir folder;
  pelorin::CloudUpload queue(*service.account, folder.path());
  fixtures::await(queue.restore());

  bench::Stalls stalls;
  double written = 0;
  double processed = 0;
  // Per photo: the time of each step of the pipeline, by the kind of its step text.
  std::map<std::string, std::vector<double>> steps;
  std::string step;
  auto stepBegan = std::chrono::steady_clock::now();
  QObject::connect(&queue, &pelorin::CloudUpload::phaseChanged, &queue, [&] {
    const auto now = std::chrono::steady_clock::now();
    if (!step.empty()) {
      steps[step].push_back(std::chrono::duration<double, std::milli>(now - stepBegan).count());
    }
    step = queue.phase().substr(0, queue.phase().find(" · "));
    stepBegan = now;
  });
  QObject::connect(&queue, &pelorin::CloudUpload::stateChanged, &queue, [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(queue.file(), error);
    written += error ? 0.0 : static_cast<double>(size);
  });
  const bench::Step pipeline{
      [&] { fixtures::await(queue.start(fresh(originals.photos), "", std::nullopt)); },
      [&] {
        bench::StallWatch watch(stalls);
        written = 0;
        step.clear();
        fixtures::await(queue.run());
        watch.stop();
        processed += photoCount;
        if (queue.state().batch) {
          state.SkipWithError("the batch did not finish");
        }
      }};

  pelorin::NetworkTransport transport(pelorin::transferSettings(service.account->settings()));
  const ostrel::ExportOptions options;
  std::vector<double> encodes;
  std::vector<double> puts;
  const bench::Step direct{
      [] {},
      [&] {
        for (const ostrel::Photo& photo : originals.photos) {
          const auto began = std::chrono::steady_clock::now();
          const std::string jpeg = options.encode(photo);
          benchmark::DoNotOptimize(pelorin::digest(jpeg));
          const auto encoded = std::chrono::steady_clock::now();
          encodes.push_back(std::chrono::duration<double, std::milli>(encoded - began).count());
          pelorin::ServiceRequest put;
          put.url = QUrl(QString::fromStdString(service.standin->presignUpload("bench/plain.jpg")));
          put.method = "PUT";
          put.headers = {{"Content-Type", "image/jpeg"}};
          put.limits.deadline = std::chrono::minutes(10);
          put.body = QByteArray::fromStdString(jpeg);
          if (fixtures::await(transport.send(std::move(put))).status != 200) {
            state.SkipWithError("the plain transfer was refused");
          }
          puts.push_back(std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now() - encoded)
                             .count());
        }
      }};
  bench::paired(state, pipeline, direct);
  state.counters["gui_block_ms"] = stalls.block * 1000;
  state.counters["gui_busy_ms"] = stalls.busy * 1000;
  state.counters["gui_wait_ms"] = stalls.wait * 1000;
  state.counters["block_busy_ms"] = stalls.blockBusy * 1000;
  state.counters["block_wait_ms"] = stalls.blockWait * 1000;
  state.counters["queue_bytes_per_photo"] = written / photoCount;
  state.counters["render_step_ms"] = bench::median(steps["正在显影"]);
  state.counters["upload_step_ms"] = bench::median(steps["正在上传"]);
  state.counters["confirm_step_ms"] = bench::median(steps["正在确认"]);
  state.counters["plain_encode_ms"] = bench::median(encodes);
  state.counters["plain_put_ms"] = bench::median(puts);
}
BENCHMARK(Pipeline)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Turns the event loop for `span`.
void turnFor(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

void PauseDuringRender(benchmark::State& state) {
  if (bench::skippedWithoutSandbox(state)) {
    return;
  }
  fixtures::TempDir dir;
  const std::filesystem::path path = dir / "IMG_24MP.jpg";
  fixtures::writeJpeg(path, fixtures::photoLike(6000, 4000, 7));
  ostrel::Photo photo(path);
  photo.recipe = bench::fullRecipe();
  bench::SignedInService service;
  fixtures::TempDir folder;
  pelorin::CloudUpload queue(*service.account, folder.path());
  fixtures::await(queue.restore());

  // Into the render: during the decode, and during the bands early and late.
  const std::chrono::milliseconds offsets[] = {std::chrono::milliseconds(50),
                                               std::chrono::milliseconds(250),
                                               std::chrono::milliseconds(500)};
  std::vector<double> pauses;
  double longest = 0;
  for (auto _ : state) {
    for (const auto offset : offsets) {
      fixtures::await(queue.start(fresh({photo}), "", std::nullopt));
      std::stop_source pause;
      QCoro::Task<> running = queue.run({}, ostrel::CancelToken(pause.get_token()));
      while (!queue.phase().starts_with("正在显影")) {
        turnFor(std::chrono::milliseconds(1));
      }
      turnFor(offset);
      if (!queue.phase().starts_with("正在显影")) {
        state.SkipWithError("the render ended before the pause");
      }
      const auto paused = std::chrono::steady_clock::now();
      pause.request_stop();
      try {
        fixtures::await(std::move(running));
      } catch (const ostrel::Cancelled&) {
      }
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - paused)
              .count();
      pauses.push_back(ms);
      longest = std::max(longest, ms);
      fixtures::await(queue.discard());
    }
  }
  state.counters["pause_ms"] = bench::median(pauses);
  state.counters["longest_pause_ms"] = longest;
}
BENCHMARK(PauseDuringRender)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
