/*
 * Runs the writer's queue against real files: fetch, backup and restore are awaited and throw
 * their errors, while saves and preferences return at once and report failures through a handler
 * on the receiver's thread. Tests therefore drain the queue, process events where reports matter,
 * and then read the catalog through a connection of their own. A failed save changes the state
 * that later operations share: saves are dropped and catalog changes refused until a plain fetch
 * succeeds. Holding the queue makes saves pile up, which shows how waiting ones are joined.
 */
#include "pelorin/workspace/CatalogWriter.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Errors.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/workspace/CatalogLease.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using fixtures::await;
using fixtures::errorOf;
using ostrel::Photo;
using pelorin::CatalogWriter;
using pelorin::DeskPreferences;
using pelorin::UnavailableRelink;

constexpr const char* noError = "(no error)";

// An original on disk and its catalog record.
Photo original(const fixtures::TempDir& dir, const std::string& name) {
  // The file is written before its record is made, so the record describes the file as it is;
  // verified saves later compare the two.
  return Photo(dir.write("originals/" + name, "pixels of " + name));
}

// The catalog as another connection sees it, by path.
std::map<std::string, Photo> onDisk(const fs::path& catalog) {
  // Opened without a lease, so it works while a writer holds the catalog. The map is keyed by file
  // name: two photos of the same name would show as one, so the tests give each photo its own.
  ostrel::Library library(catalog);
  std::map<std::string, Photo> photos;
  for (Photo& photo : library.all()) {
    photos.emplace(photo.name(), std::move(photo));
  }
  return photos;
}

// Gives a reported exception the same text as a thrown one, so both kinds can be compared with the
// same messages.
std::string messageOf(std::exception_ptr error) {
  return errorOf([&] { std::rethrow_exception(error); });
}

// Collects the failures a writer reports to the GUI thread.
struct Failures {
  // The receiver of the reports. The handler keeps a pointer to this object, so it must stay in
  // place until the queued reports were delivered or the receiver is gone.
  QObject context;
  std::vector<std::string> messages;

  std::function<void(std::exception_ptr)> handler() {
    return [this](std::exception_ptr error) { messages.push_back(messageOf(error)); };
  }
};

// Lets queued work and the calls it queued for the GUI thread finish.
void settle(CatalogWriter& writer) {
  // The order matters: drain waits until the worker has queued its reports, and processEvents then
  // runs them. The other way round, a late report would stay undelivered.
  writer.drain();
  QCoreApplication::processEvents();
}

// Ends a hold of the queue, then lets everything queued finish.
void settle(CatalogWriter& writer, std::shared_ptr<void>& hold) {
  // The hold has to end first, as drain would otherwise wait for a queue that cannot move on.
  hold.reset();
  settle(writer);
}

TEST(CatalogWriterTest, TouchesNothingUntilItsFirstOperationThenHoldsTheCatalogsLease) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Pelorin" / "Library.sqlite";
  {
    CatalogWriter writer(catalog, true);
    EXPECT_FALSE(fs::exists(dir / "Pelorin"));
    EXPECT_TRUE(await(writer.fetch()).empty());
    EXPECT_TRUE(fs::exists(catalog));
    EXPECT_EQ(errorOf([&] { pelorin::CatalogLease other(catalog); }),
              "图库正在使用，请先关闭另一个 Pelorin 窗口");

    // A second writer on the same catalog is refused, and tries again on every operation.
    CatalogWriter second(catalog, true);
    EXPECT_EQ(errorOf([&] { await(second.fetch()); }), "图库正在使用，请先关闭另一个 Pelorin 窗口");
    EXPECT_EQ(errorOf([&] { await(second.fetch()); }), "图库正在使用，请先关闭另一个 Pelorin 窗口");
  }
  // Both writers ended with the block above, and the lease went with the one that had it.
  EXPECT_EQ(errorOf([&] { pelorin::CatalogLease after(catalog); }), noError);

  const auto shared = dir / "Shared" / "Library.sqlite";
  // With false the writer takes no lease, so no lock file appears even after an operation has
  // opened the catalog.
  CatalogWriter nonExclusive(shared, false);
  EXPECT_TRUE(await(nonExclusive.fetch()).empty());
  EXPECT_FALSE(fs::exists(pelorin::CatalogLease::lockFile(shared)));
}

TEST(CatalogWriterTest, AFetchRemovesMergesAndRelinksThenLoadsEverything) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  CatalogWriter writer(catalog, true);
  const Photo a = original(dir, "a.jpg");
  Photo b = original(dir, "b.jpg");
  EXPECT_EQ(await(writer.fetch({a, b})).size(), 2u);

  const Photo c = original(dir, "c.jpg");
  b.reconnect(dir.write("moved/b.jpg", "pixels of b"));
  // The arguments are the photos to merge, to relink and to remove; the answer is the whole
  // catalog afterwards. Here two photos, less a, plus c, make two, and b keeps its place with a
  // new path.
  const auto photos = await(writer.fetch({c}, {b}, {a.id}));
  ASSERT_EQ(photos.size(), 2u);
  const auto stored = onDisk(catalog);
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.at("b.jpg").path, (dir / "moved" / "b.jpg").string());
  EXPECT_TRUE(stored.contains("c.jpg"));
  // Compares whole records, so the answer must carry b exactly as it was stored, new path
  // included.
  EXPECT_EQ(std::count(photos.begin(), photos.end(), stored.at("b.jpg")), 1);
}

TEST(CatalogWriterTest, AReadAheadServesTheNextPlainFetchUnlessAnotherOperationCameBetween) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  const Photo a = original(dir, "a.jpg");
  Photo b = original(dir, "b.jpg");
  ostrel::Library(catalog).save({a, b});

  {
    CatalogWriter writer(catalog, true);
    writer.prefetch();
    EXPECT_EQ(await(writer.fetch()).size(), 2u);
    // Taken once: the next plain fetch reads the catalog again.
    writer.prefetch();
    // The read ahead must be finished, with two photos, before c is added behind the writer's
    // back. The first fetch then still gives 2, which proves it used the kept answer, and the
    // second gives 3.
    writer.drain();
    ostrel::Library(catalog).save({original(dir, "c.jpg")});
    EXPECT_EQ(await(writer.fetch()).size(), 2u);
    EXPECT_EQ(await(writer.fetch()).size(), 3u);
  }
  {
    // A save queued after the read ahead: the fetch sees the saved record.
    CatalogWriter writer(catalog, true);
    writer.prefetch();
    Failures failures;
    b.rate(4);
    // Queued after the read ahead and before the fetch, so the kept answer is out of date and must
    // not be served.
    writer.write({b}, false, &failures.context, failures.handler());
    const auto photos = await(writer.fetch());
    EXPECT_EQ(std::count(photos.begin(), photos.end(), b), 1);
    // A fetch that merges does its merge and reads anew.
    writer.prefetch();
    EXPECT_EQ(await(writer.fetch({original(dir, "d.jpg")})).size(), 4u);
  }
  {
    // A failed read ahead fails the fetch with its own message, and the next one tries again.
    auto other = std::make_unique<pelorin::CatalogLease>(catalog);
    CatalogWriter writer(catalog, true);
    writer.prefetch();
    EXPECT_EQ(errorOf([&] { await(writer.fetch()); }), "图库正在使用，请先关闭另一个 Pelorin 窗口");
    other.reset();
    EXPECT_EQ(await(writer.fetch()).size(), 4u);
  }
}

TEST(CatalogWriterTest, ARelinkWithOneUnusableOriginalSavesNoneOfItsPhotosButKeepsTheRemoval) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  CatalogWriter writer(catalog, true);
  std::vector<Photo> photos;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
    photos.push_back(original(dir, name));
  }
  await(writer.fetch(photos));

  std::vector<Photo> relinked;
  // Photo 0, a.jpg, is left out because it is the one to be removed. The list therefore holds b, c
  // and d, and relinked[1] below is c.jpg, whose moved file is deleted.
  for (int i = 1; i < 4; ++i) {
    Photo moved = photos[i];
    moved.reconnect(dir.write("moved/" + moved.name(), "pixels"));
    relinked.push_back(moved);
  }
  fs::remove(relinked[1].url());

  // Caught by type and not through errorOf: an exception of another kind would leave the test and
  // fail it.
  try {
    await(writer.fetch({}, relinked, {photos[0].id}));
    ADD_FAILURE() << "the relink went through";
  } catch (const UnavailableRelink& error) {
    EXPECT_EQ(error.errorDescription, "c.jpg · 原片离线或无法读取");
  }
  // The removal of a stands although the same call threw. The new files of b and d were usable,
  // yet they keep their old paths too: a relink is saved for all its photos or for none.
  const auto stored = onDisk(catalog);
  EXPECT_FALSE(stored.contains("a.jpg"));
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(stored.at(photos[i].name()).path, photos[i].path) << photos[i].name();
  }

  // A refused relink is no failed write: edits still go through.
  Failures failures;
  Photo edited = photos[1];
  edited.rate(5);
  // Verified against b's first original, which is still in place because the relink was refused.
  writer.write({edited}, true, &failures.context, failures.handler());
  settle(writer);
  EXPECT_TRUE(failures.messages.empty());
  EXPECT_EQ(onDisk(catalog).at("b.jpg").rating, 5);
}

TEST(CatalogWriterTest, AfterAFailedVerifiedWriteItDropsWritesAndRefusesChangesUntilAPlainLoad) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::string expected;
  };
  // The last case leaves the content alone and moves only the modification time by five seconds,
  // which is already enough to refuse the save.
  const std::vector<Case> cases{
      {"original deleted", [](const fs::path& file) { fs::remove(file); }, "原片离线或无法读取"},
      {"original changed",
       [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; },
       "请重新关联原片"},
      {"original touched",
       [](const fs::path& file) {
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
       },
       "请重新关联原片"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    const auto catalog = dir / "Library.sqlite";
    CatalogWriter writer(catalog, true);
    const Photo a = original(dir, "a.jpg");
    const Photo b = original(dir, "b.jpg");
    await(writer.fetch({a, b}));

    Failures failures;
    c.spoil(a.url());
    Photo ratedA = a;
    ratedA.rate(3);
    Photo ratedB = b;
    ratedB.rate(4);
    writer.write({ratedA}, true, &failures.context, failures.handler());
    // This save asks for no verification and b's original is intact, so only the failure before it
    // can stop it. It is dropped without a report: there is one message, and b's rating on disk
    // stays 0.
    writer.write({ratedB}, false, &failures.context, failures.handler());
    settle(writer);
    EXPECT_EQ(failures.messages, std::vector<std::string>{c.expected});
    EXPECT_EQ(onDisk(catalog).at("b.jpg").rating, 0);

    EXPECT_EQ(errorOf([&] { await(writer.fetch({original(dir, "c.jpg")})); }),
              "请重新打开图库后再试");
    EXPECT_EQ(errorOf([&] { await(writer.fetch({}, {}, {b.id})); }), "请重新打开图库后再试");
    EXPECT_EQ(errorOf([&] { await(writer.backup(dir / "backup.sqlite")); }),
              "请重新打开图库后再备份");
    // Neither the backup file nor a stamp for it exists. The answer is still the one about
    // reopening, so the failed state is checked before the backup is looked at.
    EXPECT_EQ(errorOf([&] {
                await(writer.restore(dir / "backup.sqlite", {}, dir / "Recovery" / "x.sqlite"));
              }),
              "请重新打开图库后再恢复");
    // Preferences are not the catalog: they are still written.
    writer.savePreferences(DeskPreferences{}, dir / "prefs.json", &failures.context, [] {});
    settle(writer);
    EXPECT_TRUE(fs::exists(dir / "prefs.json"));

    // A fetch without arguments is the plain load that ends the refusals; the same save of b that
    // was dropped before now lands.
    EXPECT_EQ(await(writer.fetch()).size(), 2u);
    writer.write({ratedB}, false, &failures.context, failures.handler());
    settle(writer);
    EXPECT_EQ(onDisk(catalog).at("b.jpg").rating, 4);
    // Still only the first failure: dropped saves and refused operations added no reports of their
    // own.
    EXPECT_EQ(failures.messages.size(), 1u);
  }
}

TEST(CatalogWriterTest, AFailureReportGoesNowhereOnceItsReceiverIsGone) {
  fixtures::TempDir dir;
  CatalogWriter writer(dir / "Library.sqlite", true);
  const Photo a = original(dir, "a.jpg");
  await(writer.fetch({a}));
  fs::remove(a.url());
  int calls = 0;
  auto context = std::make_unique<QObject>();
  // Both calls are bound to fail, this one because the original is gone and the next because its
  // folder does not exist.
  writer.write({a}, true, context.get(), [&](std::exception_ptr) { ++calls; });
  writer.savePreferences(DeskPreferences{}, dir / "missing" / "prefs.json", context.get(),
                         [&] { ++calls; });
  writer.drain();
  // The receiver goes after both reports were queued and before the event loop could run them. Qt
  // discards calls queued for a destroyed object, so the counter stays 0; processing events first
  // would have made it 2.
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(CatalogWriterTest, DrainReturnsOnceEveryQueuedWriteIsInTheCatalog) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  CatalogWriter writer(catalog, true);
  std::vector<Photo> photos;
  for (int i = 0; i < 500; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  await(writer.fetch(photos));
  Failures failures;
  for (Photo& photo : photos) {
    // 1.25 has an exact binary form, so the comparison after reading it back needs no tolerance.
    photo.recipe.exposure = 1.25;
    writer.write({photo}, false, &failures.context, failures.handler());
  }
  writer.drain();

  // Read before any events are processed: drain alone has to guarantee that the records are on
  // disk, without help from the GUI thread.
  ostrel::Library second(catalog);
  const auto stored = second.all();
  ASSERT_EQ(stored.size(), 500u);
  for (const Photo& photo : stored) {
    EXPECT_EQ(photo.recipe.exposure, 1.25);
  }
  // Only now could a failure report arrive, so the check for none comes after this.
  QCoreApplication::processEvents();
  EXPECT_TRUE(failures.messages.empty());
}

TEST(CatalogWriterTest, SavesQueuedBehindABusyQueueJoinSoTheLastRecordLands) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  CatalogWriter writer(catalog, true);
  Photo a = original(dir, "a.jpg");
  Photo b = original(dir, "b.jpg");
  await(writer.fetch({a, b}));
  Failures failures;
  const auto save = [&](const Photo& photo, bool verify) {
    writer.write({photo}, verify, &failures.context, failures.handler());
  };

  // While this is held nothing in the queue runs, so each save below finds the earlier ones still
  // waiting.
  std::shared_ptr<void> busy = writer.hold();
  // A drag at display rate: sixty verified steps of one photo, another photo's save among them.
  for (int step = 1; step <= 60; ++step) {
    a.recipe.exposure = step / 100.0;
    save(a, true);
    if (step == 30) {
      b.rating = 4;
      save(b, true);
    }
  }
  // All 61 saves have become one, although b's came in the middle of a's. The last step, 60 /
  // 100.0, gives the 0.6 expected below.
  EXPECT_EQ(writer.waitingWrites(), 1u);
  settle(writer, busy);
  EXPECT_EQ(onDisk(catalog).at("a.jpg").recipe.exposure, 0.6);
  EXPECT_EQ(onDisk(catalog).at("b.jpg").rating, 4);

  // A save with the other verification flag, and any catalog operation queued in between, start
  // saves of their own, which keep their order.
  busy = writer.hold();
  b.rating = 5;
  save(b, false);
  a.recipe.exposure = 1;
  save(a, true);
  // A hold takes a place in the queue like any other operation, so the verified save after it may
  // not join the one before it. Three saves wait: b unverified, a with 1, and a with 2.
  std::shared_ptr<void> later = writer.hold();
  a.recipe.exposure = 2;
  save(a, true);
  EXPECT_EQ(writer.waitingWrites(), 3u);
  // Lets the first two saves run; the queue then stops at the second hold until settle releases
  // it. Were the order lost, a could end with 1 instead of 2.
  busy.reset();
  settle(writer, later);
  EXPECT_EQ(onDisk(catalog).at("a.jpg").recipe.exposure, 2);
  EXPECT_EQ(onDisk(catalog).at("b.jpg").rating, 5);
  EXPECT_TRUE(failures.messages.empty());
}

TEST(CatalogWriterTest, AJoinedSaveKeepsTheGoodSavesBeforeOneWhoseOriginalFails) {
  fixtures::TempDir dir;
  const auto catalog = dir / "Library.sqlite";
  CatalogWriter writer(catalog, true);
  Photo a = original(dir, "a.jpg");
  Photo b = original(dir, "b.jpg");
  Photo c = original(dir, "c.jpg");
  await(writer.fetch({a, b, c}));
  // Each group of saves gets its own receiver below, to show which caller hears of the failure.
  fs::remove(b.url());
  Failures first;
  Failures second;
  Failures third;

  std::shared_ptr<void> busy = writer.hold();
  a.recipe.exposure = 0.5;
  writer.write({a}, true, &first.context, first.handler());
  b.rating = 4;
  writer.write({b}, true, &second.context, second.handler());
  // After the failing save: dropped, as every save is until a reload.
  c.rating = 2;
  writer.write({c}, true, &third.context, third.handler());
  a.recipe.exposure = 0.9;
  writer.write({a}, true, &third.context, third.handler());
  // The four saves wait as one, but must end as if they had run singly. Keeping only the last
  // record of each photo would not do: a's 0.5 came before the failure and is stored, its 0.9 came
  // after and is dropped.
  EXPECT_EQ(writer.waitingWrites(), 1u);
  settle(writer, busy);

  const auto stored = onDisk(catalog);
  EXPECT_EQ(stored.at("a.jpg").recipe.exposure, 0.5);
  EXPECT_EQ(stored.at("b.jpg").rating, 0);
  EXPECT_EQ(stored.at("c.jpg").rating, 0);
  EXPECT_TRUE(first.messages.empty());
  // Only the caller whose save failed is told; those before and after it in the joined save hear
  // nothing.
  EXPECT_EQ(second.messages, std::vector<std::string>{"原片离线或无法读取"});
  EXPECT_TRUE(third.messages.empty());
  EXPECT_EQ(errorOf([&] { await(writer.backup(dir / "backup.sqlite")); }),
            "请重新打开图库后再备份");
}

// A finished backup of two photos, and paths for a catalog that does not exist yet. The
// constructor's body runs after the members below are initialised, so it can use their paths.
struct BackupFixture {
  BackupFixture() {
    ostrel::Library source(dir / "source" / "Library.sqlite");
    source.save({fixtures::samplePhoto(1), fixtures::samplePhoto(2)});
    source.backup(backup);
    // Taken last, once the backup is complete; a restore compares the file with this stamp.
    stamp = *ostrel::Stamp::of(backup);
  }

  // Must stay the first member, because the paths below are built from it in order of declaration.
  fixtures::TempDir dir;
  fs::path backup = dir / "Pelorin 2024-05-01 101500.sqlite";
  ostrel::Stamp stamp;
  fs::path catalog = dir / "catalog" / "Library.sqlite";
  fs::path preserved = dir / "catalog" / "Recovery" / "Pelorin-1.sqlite";
};

TEST(CatalogWriterTest, AChangedBackupIsRefusedBeforeTheCatalogIsOpened) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
  };
  const std::vector<Case> cases{
      {"grown", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "x"; }},
      {"touched",
       [](const fs::path& file) {
         // Set back and not forward: a backup that looks older than its stamp counts as changed as
         // well.
         fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(60));
       }},
      {"removed", [](const fs::path& file) { fs::remove(file); }},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, since the change spoils the backup.
    BackupFixture fixture;
    c.change(fixture.backup);
    CatalogWriter writer(fixture.catalog, true);
    EXPECT_EQ(
        errorOf([&] { await(writer.restore(fixture.backup, fixture.stamp, fixture.preserved)); }),
        "备份已更改，请重新选择")
        << c.name;
    // Not even the catalog's folder was made, so the stamp was checked before anything was opened.
    EXPECT_FALSE(fs::exists(fixture.catalog.parent_path())) << c.name;
  }
}

TEST(CatalogWriterTest, ARestoreKeepsTheOldCatalogAndGivesTheBackupsPhotos) {
  BackupFixture fixture;
  CatalogWriter writer(fixture.catalog, true);
  // The catalog to be replaced holds photo 7 alone, which is in no way part of the backup, so the
  // old and new contents cannot be confused.
  await(writer.fetch({fixtures::samplePhoto(7)}));

  const auto restored = await(writer.restore(fixture.backup, fixture.stamp, fixture.preserved));
  EXPECT_EQ(restored, (std::vector<Photo>{fixtures::samplePhoto(1), fixtures::samplePhoto(2)}));
  // The replaced catalog was kept at the given path and opens as a catalog of its own.
  EXPECT_EQ(ostrel::Library(fixture.preserved).all(), std::vector<Photo>{fixtures::samplePhoto(7)});
  EXPECT_EQ(await(writer.fetch()), restored);

  // A backup answers with the number of photos in it, here the two that were restored.
  EXPECT_EQ(await(writer.backup(fixture.dir / "again.sqlite")), 2);
}

TEST(CatalogWriterTest, PreferencesAreWrittenWholeAndAFailedWriteIsReported) {
  fixtures::TempDir dir;
  CatalogWriter writer(dir / "Library.sqlite", true);
  const auto file = DeskPreferences::fileFor(writer.url());
  DeskPreferences preferences;
  preferences.size = 250;
  preferences.order = ostrel::PhotoOrder::captured;
  preferences.rememberFocus = false;
  int failed = 0;
  QObject context;
  writer.savePreferences(preferences, file, &context, [&] { ++failed; });
  // The folder "missing" does not exist, so of the two writes exactly this one fails and the count
  // becomes 1.
  writer.savePreferences(preferences, dir / "missing" / "p.json", &context, [&] { ++failed; });
  settle(writer);
  EXPECT_EQ(DeskPreferences::load(file), preferences);
  EXPECT_EQ(failed, 1);
  // Only the preferences were written: the catalog was not opened for them.
  EXPECT_FALSE(fs::exists(writer.url()));
}

} // namespace
