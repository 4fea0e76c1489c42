// The upload sheet against the stand-in in the loopback sandbox: a new batch with a memory title
// typed, an upload under way (its transfer slowed so that its percent shows), a damaged queue
// file, and a finished run.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "pelorin/upload/UploadSheet.hpp"
#include "shots/Shots.hpp"
#include "standin/http/Hostile.hpp"
#include "support/AccountHarness.hpp"

#include <QLineEdit>
#include <QTest>
#include <fstream>

namespace shots {

namespace {

// Anna signed in on a fresh stand-in, an empty uploads folder and photo-like originals.
struct UploadService {
  support::StandinHarness host;
  standin::User anna;
  std::unique_ptr<pelorin::Account> account;
  fixtures::TempDir uploads;
  fixtures::TempDir originals;

  // The user is created before the host starts, and the account is signed in once it runs. Scenes
  // declare the service before their sheet, so the sheet is destroyed first, while the account and
  // both folders still exist.
  UploadService() {
    anna = host->accounts().createUser("anna@example.com", "Anna", "correct horse");
    host->start();
    account = accounttest::signedInAccount(host, anna, "Anna");
  }

  // Writes `count` JPEGs into the originals folder. With a count of 3 the numbers are 412 to 414
  // and the picture seeds 3 to 5, so no two photos share a path or a seed.
  std::vector<ostrel::Photo> photos(int count, int width, int height) {
    std::vector<ostrel::Photo> list;
    for (int n = 0; n < count; ++n) {
      const std::filesystem::path path =
          originals.path() / accounttest::numbered("DSC_0", 412 + n).append(".JPG");
      fixtures::writeJpeg(path,
                          fixtures::photoLike(width, height, static_cast<std::uint32_t>(n + 3)));
      list.emplace_back(path);
    }
    return list;
  }

  // The sheet on screen, restored, with its quota read.
  std::unique_ptr<pelorin::UploadSheet> open(std::vector<ostrel::Photo> photos) {
    auto sheet = std::make_unique<pelorin::UploadSheet>(*account, uploads.path(), std::move(photos));
    sheet->show();
    need(QTest::qWaitForWindowExposed(sheet.get()), "the upload sheet is not shown");
    // An error ends this wait too. With ready() alone, a sheet whose restore fails would time out
    // here and its scene could not be photographed.
    need(QTest::qWaitFor([&] { return sheet->ready() || sheet->error(); }, 10'000),
         "the queue was not restored");
    need(QTest::qWaitFor([&] { return sheet->quota().has_value(); }, 10'000),
         "the quota did not arrive");
    return sheet;
  }
};

void fresh(Camera& camera) {
  UploadService service;
  auto sheet = service.open(service.photos(3, 64, 48));
  sheet->titleField()->setText(QStringLiteral("海边的周末"));
  wait(100);
  camera.save(sheet.get(), QStringLiteral("upload-new"));
  service.host->stop();
}

void running(Camera& camera) {
  UploadService service;
  // The rule is in place before begin() sends anything. Together with the larger pictures, 1600 by
  // 1200, it keeps the transfer going long enough to be photographed.
  service.host->hostile().add(standin::parseHostileRule("method=PUT throttle=20 times=0"));
  auto sheet = service.open(service.photos(3, 1600, 1200));
  sheet->titleField()->setText(QStringLiteral("海边的周末"));
  sheet->begin();
  // While the queue has no percent yet, it counts as 0 and the wait goes on.
  need(QTest::qWaitFor([&] { return sheet->queue().percent().value_or(0) >= 40; }, 20'000),
       "the transfer did not get under way");
  wait(50);
  camera.save(sheet.get(), QStringLiteral("upload-running"));
  // The picture is taken before the pause, so it shows a moving transfer. The run has to end
  // before the rule is cleared and the host stops.
  sheet->pause();
  need(QTest::qWaitFor([&] { return !sheet->running(); }, 10'000), "the run did not stop");
  service.host->hostile().clear();
  service.host->stop();
}

void damaged(Camera& camera) {
  UploadService service;
  const std::filesystem::path file = pelorin::queueFile(service.uploads.path(), service.anna.id);
  // An ofstream creates no folders, so the parent has to exist before the file is opened.
  std::filesystem::create_directories(file.parent_path());
  // The JSON breaks off after its first key, so it cannot be parsed. The temporary stream closes
  // at the end of this statement, which puts the text on disk before the sheet opens and reads it.
  std::ofstream(file) << "{\"owner\":";
  auto sheet = service.open(service.photos(2, 64, 48));
  wait(100);
  camera.save(sheet.get(), QStringLiteral("upload-damaged"));
  service.host->stop();
}

void finished(Camera& camera) {
  UploadService service;
  auto sheet = service.open(service.photos(2, 320, 240));
  sheet->begin();
  need(QTest::qWaitFor([&] { return sheet->finished(); }, 20'000), "the run did not finish");
  wait(300);
  camera.save(sheet.get(), QStringLiteral("upload-finished"));
  service.host->stop();
}

} // namespace

std::vector<Scene> uploadScenes() {
  return {{"upload-new", fresh},
          {"upload-running", running},
          {"upload-damaged", damaged},
          {"upload-finished", finished}};
}

} // namespace shots
