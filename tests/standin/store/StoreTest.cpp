// The data folder: a migrated SQLite database in WAL mode with foreign keys enforced, refused
// when a newer stand-in wrote it, and blobs stored by digest without partial files.
#include "standin/store/Store.hpp"

#include "fixtures/TempDir.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Schema.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

std::string pragma(standin::Store& store, const std::string& name) {
  return store.read([&](standin::Database& database) {
    std::string value;
    database.run("PRAGMA " + name, {}, [&](const standin::SqlRow& row) { value = row.text(0); });
    return value;
  });
}

TEST(StoreTest, TheDatabaseIsMigratedInWalModeWithForeignKeys) {
  fixtures::TempDir folder;
  standin::Store store(folder / "data", [] { return standin::Millis{0}; });
  EXPECT_EQ(pragma(store, "user_version"), std::to_string(standin::currentSchemaVersion()));
  EXPECT_EQ(pragma(store, "journal_mode"), "wal");
  // The mask keeps only the read, write and execute bits, so a set-group-ID bit on the folder does
  // not matter. What remains must be exactly 0700: nothing for group or others.
  EXPECT_EQ(std::filesystem::status(folder / "data").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A token of a user that does not exist is refused, and the failed write leaves nothing.
  EXPECT_THROW(store.write([](standin::Database& database) {
    database.run(
        "INSERT INTO tokens(hash, user_id, created_at, expires_at) VALUES(x'00', 'x', 0, 1)");
  }),
               standin::StandinError);
  EXPECT_EQ(store.read([](standin::Database& database) {
    // Starting at -1 tells an empty table from a query whose callback never ran, since count(*)
    // gives a row even for zero tokens.
    std::int64_t count = -1;
    database.run("SELECT count(*) FROM tokens", {},
                 [&](const standin::SqlRow& row) { count = row.integer(0); });
    return count;
  }),
            0);
}

TEST(StoreTest, ADataFolderOfANewerStandinIsRefused) {
  fixtures::TempDir folder;
  {
    // The inner scope closes this store before the same folder is opened a second time below.
    standin::Store store(folder / "data", [] { return standin::Millis{0}; });
    // 99 has to stay above currentSchemaVersion(), or the second opening would have nothing to
    // refuse.
    store.read([](standin::Database& database) { database.setUserVersion(99); });
  }
  try {
    standin::Store store(folder / "data", [] { return standin::Millis{0}; });
    // Reached only when the constructor did not throw. FAIL records the failure and returns from
    // the test, so the handler below never sees it.
    FAIL() << "a newer schema was opened";
  } catch (const standin::StandinError& error) {
    EXPECT_THAT(error.what(), HasSubstr("newer"));
  }
}

TEST(StoreTest, BlobsAreNamedByTheirDigestAndWrittenWhole) {
  fixtures::TempDir folder;
  // A temporary left by a crash is cleared when the store opens.
  const auto stray = folder.write("blobs/ab/.part-0123", "partial");
  // Built only after the stray file is in place, because the clearing happens during construction.
  // The stray lies in the subfolder ab, so the clearing has to look below the top folder.
  standin::BlobStore blobs(folder / "blobs");
  EXPECT_FALSE(std::filesystem::exists(stray));

  const std::string bytes = "picture bytes";
  const auto digest = blobs.put(bytes);
  EXPECT_EQ(digest, standin::hex(standin::sha256(bytes)));
  // Putting the same bytes again gives the same digest without an error. The file count at the end
  // shows that it adds no second copy.
  EXPECT_EQ(blobs.put(bytes), digest);
  // The first two hex digits name the subfolder: a digest starting with 3f lies at blobs/3f/3f...,
  // with the full digest as the file name.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "blobs" / digest.substr(0, 2) / digest));
  EXPECT_EQ(blobs.read(digest), bytes);
  // 64 characters is the length of a SHA-256 digest in hex, so this name is well formed but was
  // never stored. The next one is not a digest at all. Both give an empty result rather than an
  // exception.
  EXPECT_FALSE(blobs.read(std::string(64, '0')).has_value());
  EXPECT_FALSE(blobs.read("../../etc/passwd").has_value());
  // Counts regular files at every depth, so a temporary left by either put would raise the total
  // above one.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "blobs")) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 1u);
}

// Photo p1 names revision r1 and r1 names p1, so whichever row goes in first points at one that is
// not there yet. The link from photo to revision can therefore be checked only at the end of the
// transaction, and both rows must be written within the same one.
TEST(StoreTest, APhotoAndItsCurrentRevisionAreWrittenTogetherOrNotAtAll) {
  fixtures::TempDir folder;
  standin::Store store(folder / "data", [] { return standin::Millis{0}; });
  store.write([](standin::Database& database) {
    // The owner is written in a transaction of its own, so the refused photo below cannot take it
    // away when it is rolled back.
    database.run("INSERT INTO users(id, email, email_key, password, created_at) "
                 "VALUES('u1', 'a@b.c', 'a@b.c', 'x', 0)");
  });
  standin::PhotoRecord photo;
  photo.id = "p1";
  photo.userId = "u1";
  photo.filename = "a.jpg";
  photo.currentRevisionId = "r1";
  standin::RevisionRecord revision;
  revision.id = "r1";
  revision.photoId = "p1";
  revision.objectKey = "revisions/r1/original.jpg";
  // A photo whose current revision never comes is refused when the transaction ends.
  EXPECT_THROW(store.write([&](standin::Database& database) {
    database.run("INSERT INTO photos(id, user_id, filename, visibility, current_revision_id, "
                 "created_at) VALUES('p1', 'u1', 'a.jpg', 'PRIVATE', 'r1', 0)");
  }),
               standin::StandinError);
  // Uses the id p1 of the refused insert again, so that insert must have left no row behind.
  store.write(
      [&](standin::Database& database) { standin::insertPhoto(database, photo, revision); });
  const auto found =
      store.read([](standin::Database& database) { return standin::findPhoto(database, "p1"); });
  EXPECT_EQ(found, photo);
  // A revision of another photo cannot become this one's.
  EXPECT_THROW(store.write([](standin::Database& database) {
    standin::setCurrentRevision(database, "p1", "r2");
  }),
               standin::StandinError);
}

} // namespace
