/*
 * Runs ExportDelivery::run on small JPEGs and compares both the returned tally and the files left
 * in the output folder. The run reports each photo's zero-based index through a callback and takes
 * a cancel token. The tests cover an original that is gone, a stop in the middle and an output
 * folder that does not exist; in each case the outcome comes back in the result, not as an
 * exception.
 */
#include "pelorin/previews/ExportDelivery.hpp"

#include "fixtures/Images.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"

#include <gtest/gtest.h>
#include <stop_token>

namespace {

using pelorin::ExportDelivery;

// File names count from 1 but the callback counts from 0, so index 4 is IMG_5.jpg.
std::vector<ostrel::Photo> originals(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  std::vector<ostrel::Photo> photos;
  for (int i = 1; i <= count; ++i) {
    const std::filesystem::path path = folder / ("IMG_" + std::to_string(i) + ".jpg");
    fixtures::writeJpeg(path, fixtures::gradient(48, 32));
    photos.emplace_back(path);
  }
  return photos;
}

// Sorted because directory_iterator promises no order, and the tests compare whole lists.
std::vector<std::string> names(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ExportDeliveryTest, AFailedPhotoIsReportedAndTheOthersAreWritten) {
  fixtures::TempDir dir;
  std::vector<ostrel::Photo> photos = originals(dir / "Originals", 3);
  // The Photo stays in the list, so the run still reaches it and has to carry on to the third.
  std::filesystem::remove(photos[1].path); // the second original went offline
  std::filesystem::create_directories(dir / "Out");
  std::vector<int> announced;
  ostrel::ExportOptions options;
  options.prefix = "Trip";

  const ExportDelivery delivery = ExportDelivery::run(
      photos, dir / "Out", options, [&](int index) { announced.push_back(index); }, {});

  EXPECT_EQ(delivery.exported, 2);
  EXPECT_FALSE(delivery.cancelled);
  EXPECT_EQ(delivery.failures, std::vector<std::string>{"IMG_2.jpg · 原片离线或无法读取"});
  // The failed photo is announced too, so the callback tells which photo's turn it is, not which
  // one succeeded.
  EXPECT_EQ(announced, (std::vector<int>{0, 1, 2}));
  // Names count from the first photo, the failed one keeping its number.
  EXPECT_EQ(names(dir / "Out"), (std::vector<std::string>{"Trip-0001.jpg", "Trip-0003.jpg"}));
}

TEST(ExportDeliveryTest, CancellingStopsBeforeTheNextPhotoAndLeavesNoTemporaryFile) {
  fixtures::TempDir dir;
  const std::vector<ostrel::Photo> photos = originals(dir / "Originals", 12);
  std::filesystem::create_directories(dir / "Out");
  std::stop_source stop;
  // The user cancels while the fifth photo is announced.
  const ExportDelivery delivery = ExportDelivery::run(
      photos, dir / "Out", ostrel::ExportOptions{},
      [&](int index) {
        // The announcement precedes the write: a stop requested at index 4 leaves indexes 0 to 3
        // exported and IMG_5.jpg unwritten.
        if (index == 4) {
          stop.request_stop();
        }
      },
      ostrel::CancelToken(stop.get_token()));

  // Photos skipped by the cancel do not count as failures, so the list stays empty.
  EXPECT_EQ(delivery, (ExportDelivery{4, {}, true}));
  EXPECT_EQ(names(dir / "Out"),
            (std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_4.jpg"}));
  EXPECT_TRUE(fixtures::temporaries(dir / "Out").empty());
}

TEST(ExportDeliveryTest, AnUnusableFolderFailsEveryPhotoWithItsMessage) {
  fixtures::TempDir dir;
  const std::vector<ostrel::Photo> photos = originals(dir / "Originals", 2);
  const ExportDelivery delivery =
      ExportDelivery::run(photos, dir / "Missing", ostrel::ExportOptions{}, {}, {});
  EXPECT_EQ(delivery.exported, 0);
  // The folder problem is repeated for each photo, so the failures still account for the whole
  // list.
  EXPECT_EQ(delivery.failures, (std::vector<std::string>{"IMG_1.jpg · 导出文件夹不可用",
                                                         "IMG_2.jpg · 导出文件夹不可用"}));
}

} // namespace
