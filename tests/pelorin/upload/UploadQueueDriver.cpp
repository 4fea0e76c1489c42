// A program that saves growing upload queue states and kills itself inside one of the saves, so
// that a test can look at what a killed process leaves behind.
//
//   upload-queue-driver FOLDER SAVES STAGE
//
// Signs "anna" in from a store of its own, starts a batch of SAVES photos and saves the first
// one, two, … finished (each with its link) into the queue file in FOLDER. During the last save
// it raises SIGKILL at STAGE: "written" (the data is written, not yet flushed), "flushed" (the
// temporary file is flushed), "renamed" (it has replaced the file) or "folder" (the folder is
// flushed). It reaches those points by standing in for the C library's fsync and rename, which
// the file module calls in that order. Exits 0 if it was never killed, 2 on a failure.
#include "UploadHarness.hpp"
#include "fixtures/Await.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/upload/CloudUpload.hpp"

#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <string_view>

namespace {

enum class Stage { none, written, flushed, renamed, folder };

std::atomic<Stage> armed{Stage::none};
std::atomic<int> fsyncs{0};

void stopAt(Stage stage) {
  if (armed.load() == stage) {
    ::raise(SIGKILL);
  }
}

} // namespace

// The file module's flushes and its rename, watched. The first flush of a save is the temporary
// file's, the second the folder's.
extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
  const bool first = armed.load() != Stage::none && fsyncs.fetch_add(1) == 0;
  if (first) {
    stopAt(Stage::written);
  }
  const int result = real(fd);
  stopAt(first ? Stage::flushed : Stage::folder);
  return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  using Real = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  stopAt(Stage::renamed);
  return result;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: upload-queue-driver FOLDER SAVES STAGE\n";
    return 2;
  }
  const std::string_view stageName = argv[3];
  const Stage stage = stageName == "written"   ? Stage::written
                      : stageName == "flushed" ? Stage::flushed
                      : stageName == "renamed" ? Stage::renamed
                      : stageName == "folder"  ? Stage::folder
                                               : Stage::none;
  const std::size_t saves = std::stoul(argv[2]);
  QCoreApplication app(argc, argv);
  try {
    pelorin::Account account(std::make_shared<uploadtest::AnnaStore>());
    fixtures::await(account.restore(false));
    pelorin::CloudUpload queue(account, argv[1]);
    fixtures::await(queue.start(uploadtest::photos(saves), ""));
    pelorin::UploadBatch batch = *queue.state().batch;
    for (std::size_t i = 0; i < saves; ++i) {
      batch.ids.push_back(uploadtest::cloudID(i));
      if (i + 1 == saves) {
        armed = stage;
      }
      fixtures::await(queue.save(batch, std::pair(batch.photos[i].id, uploadtest::link(i))));
    }
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
    return 2;
  }
  return 0;
}
