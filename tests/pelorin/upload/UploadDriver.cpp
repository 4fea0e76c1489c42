// A headless upload in a process of its own, for the tests that kill it at a chosen point and
// let another process, on another number of threads, resume the batch.
//
//   upload-driver run FOLDER SESSION AUTHORITY THREADS [STOP]
//     Signs in with the credentials in the file SESSION, trusts the certificate authority in the
//     file AUTHORITY (PEM), limits the render to THREADS threads, restores the queue file in
//     FOLDER and runs its saved batch to the end. Prints "done" and exits 0 when the run ended
//     well, "failed <message>" and exits 1 when it failed. STOP names a point where it prints
//     "stopped <STOP>" and then waits to be killed:
//       saved=N    the N-th save of this process is on disk (file and folder flushed);
//       written=N  inside the N-th save: the new document written and flushed, not yet in place;
//       renamed=N  inside the N-th save: the new document in place, the folder not yet flushed;
//       sending    a transfer has begun sending its body, and every save begun is on disk;
//       unsent=N   a transfer has begun sending its body while the N-th save is held inside,
//                  its new document written and flushed, not yet in place.
//
//   upload-driver encode THREADS FILE...
//     Prints, one line per original, the digest of the JPEG the upload makes of it developed
//     with every control in use, rendered on THREADS threads.
//
// The save points are reached by standing in for the C library's fsync and rename, which the
// file module calls in that order for a save: the new file's flush, the rename, the folder's
// flush.
#include "fixtures/Await.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountStore.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "pelorin/upload/UploadQueueFile.hpp"
#include "support/FullRecipe.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <dlfcn.h>
#include <iostream>
#include <string>
#include <string_view>
#include <tbb/global_control.h>
#include <unistd.h>

namespace {

enum class Point { none, saved, written, renamed, sending, unsent };

std::atomic<Point> stopPoint{Point::none};
std::atomic<int> stopSave{0};
std::string stopName;
// Saves begun, saves on disk, and whether the current one has renamed its file into place.
std::atomic<int> saves{0};
std::atomic<int> landed{0};
std::atomic<bool> renamed{false};

// Tells the test where the driver stands and waits for its kill.
[[noreturn]] void stopHere() {
  static std::atomic<bool> announced{false};
  if (!announced.exchange(true)) {
    std::printf("stopped %s\n", stopName.c_str());
    std::fflush(stdout);
  }
  for (;;) {
    ::pause();
  }
}

void stopAt(Point point) {
  if (stopPoint.load() == point && saves.load() == stopSave.load()) {
    stopHere();
  }
}

// How many saves had reached their flush when a transfer's body was last seen going out; -1
// before any.
std::atomic<int> sentAfter{-1};

// Keeps the N-th save from landing, without a word, until the transfer sends. A transfer that
// began sending before this save reached its flush is the one going out beside it: the stop is
// reached now, or a transfer that ends before the hold would leave nothing to announce it.
void holdUnsentSave() {
  if (stopPoint.load() != Point::unsent || saves.load() != stopSave.load()) {
    return;
  }
  if (sentAfter.load() == stopSave.load() - 1) {
    stopHere();
  }
  for (;;) {
    ::pause();
  }
}

// The credentials written by the test, read as the key ring's would be.
class FileStore final : public pelorin::AccountStore {
public:
  explicit FileStore(QString path) : path_(std::move(path)) {}
  QCoro::Task<std::optional<QByteArray>> read() override {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
      co_return std::nullopt;
    }
    co_return file.readAll();
  }
  QCoro::Task<> write(std::optional<QByteArray>) override { co_return; }

private:
  QString path_;
};

int number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void parseStop(std::string_view stop) {
  stopName = std::string(stop);
  const std::size_t equals = stop.find('=');
  const std::string_view kind = stop.substr(0, equals);
  if (equals != std::string_view::npos) {
    stopSave = number(stop.substr(equals + 1));
  }
  stopPoint = kind == "saved"     ? Point::saved
              : kind == "written" ? Point::written
              : kind == "renamed" ? Point::renamed
              : kind == "sending" ? Point::sending
              : kind == "unsent"  ? Point::unsent
                                  : Point::none;
}

int run(char** argv, int argc) {
  if (argc > 6) {
    parseStop(argv[6]);
  }
  pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
  settings.extraAuthorities = QSslCertificate::fromPath(QString::fromLocal8Bit(argv[4]));
  pelorin::Account account(settings, std::make_shared<FileStore>(QString::fromLocal8Bit(argv[3])));
  fixtures::await(account.restore(false));
  pelorin::CloudUpload queue(account, argv[2]);
  if (stopPoint == Point::sending || stopPoint == Point::unsent) {
    QObject::connect(&queue, &pelorin::CloudUpload::percentChanged, &queue, [&queue] {
      if (queue.percent().value_or(0) > 0) {
        if (stopPoint == Point::sending) {
          // Saves run in order on the writer thread: once a job given to it now has run, every
          // save begun before is on disk.
          pelorin::UploadQueueFile::executor().submit([] {}).waitForFinished();
          stopHere();
        }
        if (stopPoint == Point::unsent) {
          // Noted before looking at the saves, so that a save reaching its hold meanwhile sees
          // it, or this sees the save.
          sentAfter.store(saves.load());
          if (saves.load() == stopSave.load() && landed.load() < saves.load()) {
            stopHere();
          }
        }
      }
    });
  }
  try {
    fixtures::await(queue.restore());
    fixtures::await(queue.run());
  } catch (const ostrel::OstrelError& error) {
    std::printf("failed %s\n", error.message.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::printf("failed %s\n", error.what());
    return 1;
  }
  std::printf("done\n");
  return 0;
}

int encode(char** argv, int argc) {
  ostrel::ExportOptions options;
  options.quality = 0.94;
  for (int n = 3; n < argc; ++n) {
    ostrel::Photo photo{std::filesystem::path(argv[n])};
    photo.recipe = bench::fullRecipe();
    std::printf("%s\n", pelorin::digest(options.encode(photo)).c_str());
  }
  return 0;
}

} // namespace

// The file module's flushes and its rename, watched: within a save, the new file's flush, the
// rename, then the folder's flush.
extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
  const bool folder = renamed.exchange(false);
  if (!folder) {
    ++saves;
  }
  const int result = real(fd);
  if (folder) {
    ++landed;
  } else {
    holdUnsentSave();
  }
  stopAt(folder ? Point::saved : Point::written);
  return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  using Real = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  renamed = true;
  stopAt(Point::renamed);
  return result;
}

int main(int argc, char** argv) {
  const std::string_view mode = argc > 2 ? argv[1] : "";
  if (!(mode == "run" && argc >= 6) && !(mode == "encode" && argc >= 4)) {
    std::cerr << "usage: upload-driver run FOLDER SESSION AUTHORITY THREADS [STOP]\n"
                 "       upload-driver encode THREADS FILE...\n";
    return 2;
  }
  const int threads = number(argv[mode == "run" ? 5 : 2]);
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(std::max(threads, 1)));
  QCoreApplication app(argc, argv);
  return mode == "run" ? run(argv, argc) : encode(argv, argc);
}
