// What the upload queue file costs, at 1,000, 10,000 and 50,000 photos with a link for every
// second photo, each figure next to its yardstick in the same run:
//   - Save: one save of a finished photo (its link), awaited from the GUI thread's event loop,
//     against a plain write and fsync of the same bytes into the same folder (goal: at most 1.5
//     times). "gui_ms" is the GUI thread's own processor time per save (goal: at most 1 ms);
//     "cpu_ratio" is the writer thread's processor time per save against the plain write's,
//     "cpu_net_ratio" the same without the probe's own share of it ("probe_ms").
//   - Restore: restore() awaited from the GUI thread, against parsing the same text alone into
//     its records on the calling thread (goal: at most 1.2 times); "gui_ms" as above.
//   - BytesPerPhoto: 200 photos of a 10,000-photo batch, each with the three saves of an upload
//     (ticket, transfer, link). "before_bytes" writes every save, as a queue outside a run does;
//     "after_bytes" runs them through run(), which writes a finished photo at once and holds the
//     others. Bytes are those the process wrote (wchar of /proc/self/io), per photo.
// TMPDIR=/dev/shm keeps the disk out of the figures and shows the queue's own cost.

#include "fixtures/Await.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "pelorin/upload/UploadQueueFile.hpp"
#include "pelorin/upload/UploadHarness.hpp"
#include "support/Median.hpp"
#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

pelorin::Account& account() {
  static pelorin::Account* signedIn = [] {
    auto* account = new pelorin::Account(std::make_shared<uploadtest::AnnaStore>());
    fixtures::await(account->restore(false));
    return account;
  }();
  return *signedIn;
}

// A batch of `photos` with half of them finished and linked.
pelorin::UploadState largeState(std::size_t photos) {
  pelorin::UploadState state{"anna", uploadtest::batch(photos, photos / 2), {}};
  for (std::size_t i = 0; i < photos / 2; ++i) {
    state.links[state.batch->photos[i].id.text()] = uploadtest::link(i);
  }
  return state;
}

double threadMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The processor time the queue's writer thread has used so far, read on that thread after every
// job queued before.
double writerMilliseconds() {
  return pelorin::UploadQueueFile::executor().submit([] { return threadMilliseconds(); }).result();
}

void plainWrite(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) {
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  ::fsync(fd);
  ::close(fd);
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The GUI thread's processor time of `work`, added to `times`.
template <class F> void guiTime(std::vector<double>& times, F&& work) {
  const double start = threadMilliseconds();
  work();
  times.push_back(threadMilliseconds() - start);
}

void Save(benchmark::State& state) {
  const auto photos = static_cast<std::size_t>(state.range(0));
  fixtures::TempDir dir;
  writeFile(pelorin::queueFile(dir / "Uploads", "anna"), largeState(photos).encode());
  pelorin::CloudUpload queue(account(), dir / "Uploads");
  fixtures::await(queue.restore());
  pelorin::UploadBatch batch = *queue.state().batch;
  // Each round finishes the next photo (30 rounds; half of the photos are left).
  std::size_t next = photos / 2;
  std::pair<ostrel::Uuid, pelorin::UploadLink> link;
  // The processing's working batch is its own; the copy it hands over is made untimed.
  std::optional<pelorin::UploadBatch> handed;
  std::string bytes;
  std::vector<double> gui;
  const bench::Step save{[&] {
                           batch.ids.push_back(uploadtest::cloudID(next));
                           link = {batch.photos[next].id, uploadtest::link(next)};
                           handed = batch;
                           ++next;
                         },
                         [&] {
                           guiTime(gui, [&] {
                             fixtures::await(queue.save(std::move(handed), std::move(link)));
                           });
                         }};
  // The same bytes as the save wrote last, written plainly.
  const bench::Step plain{[&] { bytes = queue.state().encode(); },
                          [&] { plainWrite(dir / "Uploads" / "plain.json", bytes); }};
  bench::paired(state, save, plain);
  state.counters["gui_ms"] = bench::median(gui);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(queue.file()));

  // The same pair in processor time, which a busy machine's waiting for a core leaves out: the
  // writer thread's time from before a save to after it (freeing the state it replaced
  // included), against the calling thread's time for the plain write.
  // The probe's own share: each reading is a job whose hand-over back to this thread falls in
  // the interval it closes, so two readings with nothing between them show what every writer
  // figure above includes besides the save ("probe_ms"); "cpu_net_ratio" leaves it out.
  std::vector<double> writer;
  std::vector<double> yardstick;
  std::vector<double> probe;
  for (int round = 0; round < 10; ++round) {
    save.prepare();
    double before = writerMilliseconds();
    save.work();
    writer.push_back(writerMilliseconds() - before);
    plain.prepare();
    guiTime(yardstick, plain.work);
    before = writerMilliseconds();
    probe.push_back(writerMilliseconds() - before);
  }
  state.counters["cpu_ms"] = bench::median(writer);
  state.counters["cpu_yardstick_ms"] = bench::median(yardstick);
  state.counters["cpu_ratio"] = bench::median(writer) / bench::median(yardstick);
  state.counters["probe_ms"] = bench::median(probe);
  state.counters["cpu_net_ratio"] =
      (bench::median(writer) - bench::median(probe)) / bench::median(yardstick);
}

void Restore(benchmark::State& state) {
  const auto photos = static_cast<std::size_t>(state.range(0));
  fixtures::TempDir dir;
  const std::string text = largeState(photos).encode();
  writeFile(pelorin::queueFile(dir / "Uploads", "anna"), text);
  std::optional<pelorin::CloudUpload> queue;
  std::vector<double> gui;
  const bench::Step restore{[&] { queue.emplace(account(), dir / "Uploads"); },
                            [&] { guiTime(gui, [&] { fixtures::await(queue->restore()); }); }};
  std::optional<pelorin::UploadState> decoded;
  const bench::Step parse{[&] { decoded.reset(); },
                          [&] { decoded = pelorin::UploadState::decode(text); }};
  bench::paired(state, restore, parse);
  state.counters["gui_ms"] = bench::median(gui);
}

// The bytes this process has written so far.
double writtenBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") {
      return value;
    }
  }
  return 0;
}

constexpr std::size_t uploadedPhotos = 200;

// The three saves of each photo's upload, from the first unfinished photo on.
QCoro::Task<> uploadSteps(pelorin::CloudUpload& queue, pelorin::UploadBatch batch,
                          ostrel::CancelToken token) {
  for (std::size_t n = 0; n < uploadedPhotos; ++n) {
    const std::size_t index = batch.ids.size();
    batch.session = "S";
    batch.pending = uploadtest::pending();
    co_await queue.save(batch, std::nullopt, token);
    batch.pending->transferred = true;
    co_await queue.save(batch, std::nullopt, token);
    batch.ids.push_back(uploadtest::cloudID(index));
    batch.pending.reset();
    co_await queue.save(batch, std::pair(batch.photos[index].id, uploadtest::link(index)), token);
  }
}

void BytesPerPhoto(benchmark::State& state) {
  fixtures::TempDir dir;
  const std::string text = largeState(10'000).encode();
  double before = 0;
  double after = 0;
  for (auto _ : state) {
    for (const bool inRun : {false, true}) {
      writeFile(pelorin::queueFile(dir / "Uploads", "anna"), text);
      pelorin::CloudUpload queue(account(), dir / "Uploads");
      fixtures::await(queue.restore());
      const double start = writtenBytes();
      if (inRun) {
        fixtures::await(queue.run(&uploadSteps));
      } else {
        fixtures::await(uploadSteps(queue, *queue.state().batch, {}));
      }
      (inRun ? after : before) = (writtenBytes() - start) / uploadedPhotos;
    }
  }
  state.counters["before_bytes"] = before;
  state.counters["after_bytes"] = after;
  state.counters["document_bytes"] = static_cast<double>(text.size());
}

BENCHMARK(Save)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Iterations(20)->Unit(
    benchmark::kMillisecond);
BENCHMARK(Restore)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Iterations(10)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BytesPerPhoto)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  return bench::runWithQt<QCoreApplication>(argc, argv);
}
