// The capture index: reading the originals' headers off the GUI thread with progress, the reads
// an import skips, the command for the unread photos, cancelling, and the filter choices.

#include "pelorin/workspace/CaptureIndex.hpp"

#include "pelorin/workspace/ImportHarness.hpp"

#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;

TEST(CaptureIndexTest, ImportingAHundredPhotosReportsEvery32ndThenMergesThem) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  w.inspect({desk.folder("Card", 100)}, {});
  settle(w);
  ASSERT_TRUE(w.request());
  EXPECT_EQ(w.request()->preview.added, 100u);

  std::vector<int> reported;
  QObject::connect(&w, &pelorin::Workspace::batchProgressChanged, &w, [&] {
    if (w.batchProgress() && w.batchProgress()->completed > 0) {
      EXPECT_EQ(w.batchProgress()->total, 100);
      reported.push_back(w.batchProgress()->completed);
    }
  });
  w.confirmImport();
  EXPECT_FALSE(w.request());
  EXPECT_EQ(w.busy(), QStringLiteral("正在读取拍摄信息…"));
  settle(w);

  EXPECT_EQ(reported, (std::vector{32, 64, 96}));
  EXPECT_FALSE(w.batchProgress());
  EXPECT_EQ(w.status(), QStringLiteral("新增 100 张"));
  const std::vector<Photo> stored = desk.h.stored();
  ASSERT_EQ(stored.size(), 100u);
  for (const Photo& photo : stored) {
    ASSERT_TRUE(photo.capture);
    EXPECT_EQ(photo.capture->camera, "Fujifilm X100V");
    EXPECT_EQ(photo.capture->captured, "2024-03-03 10:20:30");
  }
}

TEST(CaptureIndexTest, OriginalsCataloguedWithMetadataAreNotReadAgain) {
  fixtures::TempDir dir;
  Photo known = exifOriginal(dir.path(), 1);
  known.capture = ostrel::CaptureMetadata("Known", std::nullopt, std::nullopt);
  // The same original found again by a scan (a new record), a new one, and one without stamp.
  Photo again(known.path);
  Photo fresh = exifOriginal(dir.path(), 2);
  Photo offline = fresh;
  offline.stamp.reset();
  offline.path = (dir.path() / "gone.jpg").string();

  std::vector<int> reports;
  const std::vector<Photo> result = pelorin::readHeaders({again, fresh, offline}, {known}, {},
                                                         [&](int n) { reports.push_back(n); });
  EXPECT_FALSE(result[0].capture);
  ASSERT_TRUE(result[1].capture);
  EXPECT_EQ(result[1].capture->lens, "23mm F2");
  EXPECT_FALSE(result[2].capture);
  EXPECT_TRUE(reports.empty());

  // Re-importing the folder after it was imported merges nothing new and keeps the metadata.
  ImportHarness desk;
  TestWorkspace& w = desk.start({known});
  w.inspect({dir.path() / "DSC_1.jpg"}, {});
  settle(w);
  ASSERT_TRUE(w.request());
  EXPECT_EQ(w.request()->preview.existing, 1u);
  w.confirmImport();
  settle(w);
  EXPECT_EQ(desk.h.stored(), (std::vector{known}));
}

TEST(CaptureIndexTest, ReadingTheMissingMetadataSaysHowManyWereReadAndHowManyFailed) {
  ImportHarness desk;
  fixtures::TempDir dir;
  Photo a = exifOriginal(dir.path(), 1);
  Photo b = exifOriginal(dir.path(), 2, "X-T5");
  Photo broken(dir.write("DSC_3.jpg", "not a picture"));
  broken.id = fixtures::samplePhoto(3).id;
  Photo unstamped = photoAt(4, (dir.path() / "missing.jpg").string());
  unstamped.stamp.reset();
  unstamped.capture.reset();
  TestWorkspace& w = desk.start({a, b, broken, unstamped});
  EXPECT_EQ(pelorin::CaptureChoices(w.photoSnapshot(), ostrel::Scope::all()).unread, 3);

  w.readMissingCapture();
  settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("已读取 2 张，1 张无法读取"));
  const pelorin::CaptureChoices shown(w.photoSnapshot(), ostrel::Scope::all());
  EXPECT_EQ(shown.cameras, (std::vector<std::string>{"Fujifilm X-T5", "Fujifilm X100V"}));
  EXPECT_EQ(shown.unread, 1);
  w.store().drain();
  const pelorin::CaptureChoices choices(desk.h.stored(), ostrel::Scope::all());
  EXPECT_EQ(choices.cameras, (std::vector<std::string>{"Fujifilm X-T5", "Fujifilm X100V"}));
  EXPECT_EQ(choices.unread, 1);

  // With only the unreadable photo left, a second run reads it again and says so.
  w.setStatus({});
  w.readMissingCapture();
  settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("已读取 0 张，1 张无法读取"));
}

TEST(CaptureIndexTest, CancellingAtTheFirstReportStopsAndLeavesTheCatalogUnchanged) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  w.inspect({desk.folder("Card", 100)}, {});
  settle(w);
  QObject::connect(&w, &pelorin::Workspace::batchProgressChanged, &w, [&] {
    if (w.batchProgress() && w.batchProgress()->completed == 32) {
      w.cancelWork();
      EXPECT_EQ(w.busy(), QStringLiteral("正在取消…"));
    }
  });
  w.confirmImport();
  settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("已取消"));
  EXPECT_FALSE(w.notice());
  EXPECT_TRUE(w.photos().empty());
  EXPECT_TRUE(desk.h.stored().empty());
}

TEST(CaptureIndexTest, ChoicesListTheScopesCamerasLensesAndDays) {
  auto photo = [](int index, const std::string& folder, std::optional<std::string> lens,
                  std::optional<std::string> time) {
    Photo made = photoAt(index, folder + "/" + std::to_string(index) + ".jpg");
    made.stamp = ostrel::Stamp{1, ostrel::Date{1}};
    made.capture = ostrel::CaptureMetadata("Cam " + std::to_string(index % 2), lens, time);
    return made;
  };
  Photo unstamped = photoAt(9, "/p/9.jpg");
  unstamped.stamp.reset();
  unstamped.capture.reset();
  Photo unread = photoAt(8, "/p/8.jpg");
  unread.capture.reset();
  unread.stamp = ostrel::Stamp{1, ostrel::Date{1}};
  const std::vector<Photo> photos = {photo(1, "/p", "100mm", "2024-03-03 10:00:00"),
                                     photo(2, "/p", "12mm", "2024-03-04 10:00:00"),
                                     photo(3, "/p", std::nullopt, "2023-12-31 23:59:59"),
                                     photo(4, "/q", "50mm", std::nullopt),
                                     unstamped,
                                     unread};

  const pelorin::CaptureChoices all(photos, ostrel::Scope::all());
  EXPECT_EQ(all.cameras, (std::vector<std::string>{"Cam 0", "Cam 1"}));
  EXPECT_EQ(all.lenses, (std::vector<std::string>{"12mm", "50mm", "100mm"}));
  EXPECT_EQ(all.dates.at("2024").at("2024-03"),
            (std::set<std::string>{"2024-03-03", "2024-03-04"}));
  EXPECT_EQ(all.dates.at("2023").at("2023-12"), (std::set<std::string>{"2023-12-31"}));
  EXPECT_EQ(all.unread, 1);

  const pelorin::CaptureChoices folder(photos, ostrel::Scope::source("/q"));
  EXPECT_EQ(folder.lenses, (std::vector<std::string>{"50mm"}));
  EXPECT_TRUE(folder.dates.empty());
  EXPECT_EQ(folder.unread, 0);
}

// A catalog large enough to be gathered in several parts at once: a text met in every part is
// listed once, the unread photos of all parts are counted, names that only differ in case are
// both listed, and the same photos give the same choices every time.
TEST(CaptureIndexTest, ChoicesOfALargeCatalogAreTheSameAsOfItsParts) {
  std::vector<Photo> photos;
  for (int index = 0; index < 30'000; ++index) {
    Photo made = photoAt(index, "/p/" + std::to_string(index) + ".jpg");
    made.stamp = ostrel::Stamp{1, ostrel::Date{1}};
    if (index % 1000 == 7) {
      made.capture.reset();
    } else {
      made.capture =
          ostrel::CaptureMetadata(index % 2 ? "acme" : "ACME", "Lens " + std::to_string(index % 3),
                                  "2024-0" + std::to_string(1 + index % 9) + "-01 10:00:00");
    }
    photos.push_back(std::move(made));
  }
  const pelorin::CaptureChoices choices(photos, ostrel::Scope::all());
  EXPECT_EQ(choices.cameras, (std::vector<std::string>{"acme", "ACME"}));
  EXPECT_EQ(choices.lenses, (std::vector<std::string>{"Lens 0", "Lens 1", "Lens 2"}));
  ASSERT_EQ(choices.dates.size(), 1u);
  EXPECT_EQ(choices.dates.at("2024").size(), 9u);
  EXPECT_EQ(choices.unread, 30);
  EXPECT_EQ(pelorin::CaptureChoices(photos, ostrel::Scope::all()), choices);
}

// 20,000 photos alternating between the folders "/p/0" and "/p/1", three cameras, the lens
// "Lens 0" in the first folder and "Lens 1" in the second, five days of January 2024.
std::vector<Photo> twoFolders() {
  std::vector<Photo> photos;
  for (int index = 0; index < 20'000; ++index) {
    Photo made = photoAt(index, "/p/" + std::to_string(index % 2) + "/" + std::to_string(index));
    made.stamp = ostrel::Stamp{1, ostrel::Date{1}};
    made.capture = ostrel::CaptureMetadata(
        "Cam " + std::to_string(index % 3), "Lens " + std::to_string(index % 2),
        "2024-01-0" + std::to_string(1 + index % 5) + " 10:00:00");
    photos.push_back(std::move(made));
  }
  return photos;
}

// The choices are kept between calls: every change of the photos since the last call shows, in
// whichever part of a large catalog it is, after a reorder, and after another catalog was asked.
TEST(CaptureIndexTest, ChoicesFollowEveryChangeOfThePhotosBetweenCalls) {
  std::vector<Photo> photos = twoFolders();
  const auto choices = [&] { return pelorin::CaptureChoices(photos, ostrel::Scope::all()); };
  const pelorin::CaptureChoices before = choices();
  EXPECT_EQ(before.cameras, (std::vector<std::string>{"Cam 0", "Cam 1", "Cam 2"}));

  photos[12'345].capture->camera = "Cam 9";
  photos[12'345].capture->captured = "2025-06-07 08:00:00";
  photos[17'000].capture.reset(); // waits for its header again
  pelorin::CaptureChoices changed = choices();
  EXPECT_EQ(changed.cameras, (std::vector<std::string>{"Cam 0", "Cam 1", "Cam 2", "Cam 9"}));
  EXPECT_EQ(changed.dates.at("2025").at("2025-06"), (std::set<std::string>{"2025-06-07"}));
  EXPECT_EQ(changed.unread, 1);
  // Only the photos of the folder "/p/1" (odd positions: "Lens 1", 12,345 among them).
  const pelorin::CaptureChoices odd(photos, ostrel::Scope::source("/p/1"));
  EXPECT_EQ(odd.lenses, (std::vector<std::string>{"Lens 1"}));
  EXPECT_EQ(odd.cameras, changed.cameras);

  std::reverse(photos.begin(), photos.end());
  EXPECT_EQ(choices(), changed);

  std::vector<Photo> other = {photoAt(1, "/o/1.jpg")};
  other[0].capture = ostrel::CaptureMetadata("Other", std::nullopt, std::nullopt);
  EXPECT_EQ(pelorin::CaptureChoices(other, ostrel::Scope::all()).cameras,
            std::vector<std::string>{"Other"});

  std::erase_if(
      photos, [](const Photo& photo) { return photo.capture && photo.capture->camera == "Cam 9"; });
  for (Photo& photo : photos) {
    if (!photo.capture) {
      photo.capture = ostrel::CaptureMetadata("Cam 2", "Lens 0", "2024-01-01 10:00:00");
    }
  }
  EXPECT_EQ(choices(), before);
}

// A snapshot's keys are checked once and then trusted; its owner says before it changes the list
// in place, and a changed copy is another list. Asking about a plain list in between (whose keys
// take the same positions) does not leave the snapshot's keys trusted.
TEST(CaptureIndexTest, ChoicesOfASnapshotFollowItsEditsInPlaceAndItsCopies) {
  auto list = std::make_shared<std::vector<Photo>>(twoFolders());
  // The workspace's way: snapshots are taken and let go; the owner keeps the list.
  const auto choices = [&](const ostrel::Scope& scope) {
    return pelorin::CaptureChoices(std::shared_ptr<const std::vector<Photo>>(list), scope);
  };
  const pelorin::CaptureChoices before = choices(ostrel::Scope::all());
  EXPECT_EQ(before.cameras, (std::vector<std::string>{"Cam 0", "Cam 1", "Cam 2"}));
  EXPECT_EQ(choices(ostrel::Scope::source("/p/1")).lenses, std::vector<std::string>{"Lens 1"});
  EXPECT_EQ(choices(ostrel::Scope::all()), before);

  pelorin::CaptureKeys::editingInPlace();
  (*list)[12'345].capture->camera = "Cam 9";
  (*list)[12'345].capture->captured = "2025-06-07 08:00:00";
  (*list)[17'000].capture.reset();
  const pelorin::CaptureChoices edited = choices(ostrel::Scope::all());
  EXPECT_EQ(edited, pelorin::CaptureChoices(*list, ostrel::Scope::all()));
  EXPECT_EQ(edited.cameras, (std::vector<std::string>{"Cam 0", "Cam 1", "Cam 2", "Cam 9"}));
  EXPECT_EQ(edited.dates.at("2025").at("2025-06"), (std::set<std::string>{"2025-06-07"}));
  EXPECT_EQ(edited.unread, 1);
  EXPECT_EQ(choices(ostrel::Scope::source("/p/0")).unread, 1);
  EXPECT_EQ(choices(ostrel::Scope::source("/p/1")).cameras, edited.cameras);

  // A copy changed before anyone asked about it.
  list = std::make_shared<std::vector<Photo>>(*list);
  (*list)[3].capture->lens = "Lens 7";
  (*list)[17'000].stamp.reset(); // no longer waits for its header
  const pelorin::CaptureChoices copied = choices(ostrel::Scope::all());
  EXPECT_EQ(copied.lenses, (std::vector<std::string>{"Lens 0", "Lens 1", "Lens 7"}));
  EXPECT_EQ(copied.unread, 0);

  // Another catalog in between, then the same snapshot again.
  std::vector<Photo> other(20'000, photoAt(1, "/o/1.jpg"));
  for (Photo& photo : other) {
    photo.capture = ostrel::CaptureMetadata("Other", std::nullopt, "2020-02-02 10:00:00");
  }
  EXPECT_EQ(pelorin::CaptureChoices(other, ostrel::Scope::all()).cameras,
            std::vector<std::string>{"Other"});
  EXPECT_EQ(choices(ostrel::Scope::all()), copied);
}

} // namespace
