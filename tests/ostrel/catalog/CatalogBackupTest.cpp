/*
 * Exercises copying the photo catalog to a backup file, verifying such a file and restoring the
 * catalog from it, using real SQLite files in a temporary folder per test. Typically sample photos
 * are saved through Library, a backup is made or tampered with, and counts, stored rows or error
 * texts are compared. Invalid rows are planted through a direct Database connection, which goes
 * around Library. Restore also takes a second path, where the catalog's state before the restore
 * is kept, so its tests follow both files. Failure tests also look for leftover files and
 * temporary folders.
 */
#include "fixtures/Errors.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "fixtures/Temporaries.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/catalog/Library.hpp"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using fixtures::errorOf;
using ostrel::BackupRow;
using ostrel::Database;
using ostrel::Library;
using ostrel::Photo;
using ostrel::Row;

// The stored rows exactly as SQLite holds them, in catalog order.
std::vector<std::string> storedRows(const std::filesystem::path& file) {
  // Opened read-only, so reading a file for comparison cannot change it.
  Database db(file, true);
  std::vector<std::string> rows;
  // Rowid order makes the comparison sensitive to catalog order as well as to content.
  db.rows("SELECT id,path,data FROM photos ORDER BY rowid", {}, [&](const Row& row) {
    rows.push_back(std::string(row.text("id")) + "|" + std::string(row.text("path")) + "|" +
                   std::string(row.text("data")));
  });
  return rows;
}

// Covers first up to but not including first + count, so samples(0, 30) and samples(100, 3) share
// no photo.
std::vector<Photo> samples(int first, int count) {
  std::vector<Photo> photos;
  for (int i = first; i < first + count; ++i) {
    photos.push_back(fixtures::samplePhoto(i));
  }
  return photos;
}

// Sets access and modification time alike. A failed assertion here leaves only this function; the
// calling test goes on.
void touch(const std::filesystem::path& file, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(CatalogBackupTest, BackupVerifyAndRestoreRoundTrip) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  const auto original = samples(0, 30);
  library.save(original);

  const auto backup = dir / "Backup?#%41 1.sqlite"; // URI characters in the name
  EXPECT_EQ(library.backup(backup), 30);
  struct stat status {};
  ASSERT_EQ(::stat(backup.c_str(), &status), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(Library::verifyBackup(backup), 30);
  EXPECT_EQ(storedRows(backup), storedRows(dir / "Library.sqlite"));

  // Change the catalog, then put the backup's records back.
  library.removeReferences({original[3].id, original[7].id});
  // With the two removals, this edit and the three additions the catalog differs from the backup
  // in every way a restore must undo: missing, changed and extra rows. Its size is now 30 - 2 + 3
  // = 31, the count expected later in the preserved copy.
  Photo edited = original[0];
  edited.rate(5);
  library.save({edited});
  library.save(samples(100, 3));

  std::filesystem::create_directory(dir / "Recovery");
  const auto preserved = dir / "Recovery" / "Before restore.sqlite";
  // The result counts the records taken from the backup, not the 31 that were in the catalog.
  EXPECT_EQ(library.restore(backup, preserved), 30);
  EXPECT_EQ(library.all(), original);
  // Stricter than comparing photos: the stored text and the row order must match too.
  EXPECT_EQ(storedRows(dir / "Library.sqlite"), storedRows(backup));
  EXPECT_EQ(Library::verifyBackup(preserved), 31);
  EXPECT_TRUE(fixtures::temporaries(dir.path()).empty());
  EXPECT_TRUE(fixtures::temporaries(dir / "Recovery").empty());
}

TEST(CatalogBackupTest, AnEmptyCatalogBacksUpAndRestoresToEmpty) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  EXPECT_EQ(library.backup(dir / "empty.sqlite"), 0);
  library.save(samples(0, 3));
  EXPECT_EQ(library.restore(dir / "empty.sqlite", dir / "before.sqlite"), 0);
  EXPECT_TRUE(library.all().empty());
  // The three photos that the restore removed are still in the preserved copy.
  EXPECT_EQ(Library::verifyBackup(dir / "before.sqlite"), 3);
}

TEST(CatalogBackupTest, RefusedBackupsLeaveNothingBehind) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  library.save(samples(0, 5));
  dir.write("taken.sqlite", "keep me");
  // The side file is empty and has no database next to it; its presence alone is enough for a
  // refusal.
  dir.write("beside.sqlite-wal", "");
  struct Case {
    std::string name;
    std::string expected;
  };
  // The third name shows that side file endings are recognised whatever their case, the fourth
  // that a path ending in a slash names no file.
  const std::vector<Case> cases = {
      {"taken.sqlite", "文件已存在，请换一个名称"},
      {"beside.sqlite", "检测到图库日志，请选择独立的备份文件"},
      {"backup.sqlite-Journal", "请选择本地图库文件"},
      {"folder/", "请选择本地图库文件"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(errorOf([&] { library.backup(dir.path().string() + "/" + entry.name); }),
              entry.expected)
        << entry.name;
    EXPECT_TRUE(fixtures::temporaries(dir.path()).empty()) << entry.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "beside.sqlite"));
  // The wording is left open here. What matters is that the backup fails and does not create the
  // missing parent folder.
  EXPECT_NE(errorOf([&] { library.backup(dir / "missing" / "b.sqlite"); }), "(no error)");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::ifstream kept(dir / "taken.sqlite");
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "keep me");
}

// Failures name the backup the user chose, never the hidden temporary folder, in Chinese.
TEST(CatalogBackupTest, FailuresNameTheChosenBackupInTheUsersWords) {
  fixtures::TempDir dir;
  { Library(dir / "Library.sqlite").save(samples(0, 2)); }
  std::filesystem::create_directory(dir / "locked");
  // Without the write permission the folder can still be listed and entered, but nothing can be
  // created in it.
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
  const auto target = dir / "locked" / "b.sqlite";
  EXPECT_EQ(
      fixtures::errorWithoutPrivileges([&] { Library(dir / "Library.sqlite").backup(target); }),
      "other: 无法保存“" + target.string() + "”：没有权限");
}

// Only a side file that is there is reported as one; a name too long for the file system or a
// folder that cannot be searched gives its own message.
TEST(CatalogBackupTest, OnlyASideFileThatExistsIsReportedAsOne) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  // At 307 characters the name exceeds the usual limit of 255 bytes, so looking for the file or
  // its side files fails. That failure must not be read as a side file being there.
  const auto tooLong = dir / (std::string(300, 'b') + ".sqlite");
  EXPECT_EQ(errorOf([&] { library.backup(tooLong); }),
            "other: 无法访问“" + tooLong.string() + "”：名称过长");
  EXPECT_EQ(errorOf([&] { Library::verifyBackup(tooLong); }),
            "other: 无法访问“" + tooLong.string() + "”：名称过长");

  dir.write("closed/b.sqlite", "");
  // Read without execute permission lets names be listed but no file inside be looked up.
  std::filesystem::permissions(dir / "closed", std::filesystem::perms::owner_read);
  EXPECT_EQ(
      fixtures::errorWithoutPrivileges([&] { Library::verifyBackup(dir / "closed" / "b.sqlite"); }),
      "other: 无法访问“" + (dir / "closed" / "b.sqlite").string() + "”：没有权限");

  dir.write("open/b.sqlite-shm", "");
  EXPECT_EQ(errorOf([&] { library.backup(dir / "open" / "b.sqlite"); }),
            "检测到图库日志，请选择独立的备份文件");
}

TEST(CatalogBackupTest, ABackupThatFailsVerificationLeavesNoTemporaryFolder) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  Library library(url);
  library.save(samples(0, 5));
  Photo invalid = fixtures::samplePhoto(9);
  invalid.rating = 9;
  {
    // Goes around Library to put a rating of 9 into the catalog, so that the backup meets a row
    // its verification refuses.
    Database other(url, false);
    other.execute("INSERT INTO photos (id,path,data) VALUES (?,?,?)",
                  {invalid.id.text(), invalid.path, ostrel::toJson(invalid)});
  }
  EXPECT_EQ(errorOf([&] { library.backup(dir / "b.sqlite"); }), "图库中的照片参数无效");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.sqlite"));
  EXPECT_TRUE(fixtures::temporaries(dir.path()).empty());
}

// A process killed in the middle of a backup leaves its hidden temporary folder in the target
// folder. Once it has lain there for an hour, the next backup into that folder removes it.
TEST(CatalogBackupTest, AKilledBackupsTemporaryFolderIsRemovedByTheNextBackupThere) {
  using namespace std::chrono_literals;
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  std::filesystem::create_directory(dir / "Backups");
  { Library(url).save(samples(0, 5)); }
  // The two pipes fix the order of events: "opened" reports that the child has its catalog open,
  // "go" lets it start the backup.
  int opened[2];
  int go[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opened after the fork because an SQLite connection must not be carried into a child process.
    // The parent's earlier Library is already closed by then.
    Library library(url);
    char byte = 1;
    // The child leaves through _exit on both ways out, so it runs no destructors of objects copied
    // from the parent, such as the one for the temporary folder.
    if (::write(opened[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) {
      ::_exit(1);
    }
    library.backup(dir / "Backups" / "b.sqlite");
    ::_exit(0);
  }
  char byte = 0;
  // The exclusive lock may be taken only after this byte arrives; otherwise it could already hold
  // up the child while it opens the catalog.
  ASSERT_EQ(::read(opened[0], &byte, 1), 1);
  // The child's copy waits for this lock once its temporary folder exists; it is killed there.
  Database holder(url, false);
  holder.execute("BEGIN EXCLUSIVE");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  // The watch is set before the child is released, so the creation of its temporary folder cannot
  // be missed.
  ASSERT_GE(::inotify_add_watch(watch, (dir / "Backups").c_str(), IN_CREATE), 0);
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  alignas(inotify_event) char events[4096];
  // Blocks until something is created in Backups. The event itself is not examined, since the
  // child's backup is the only thing writing there.
  ASSERT_GT(::read(watch, events, sizeof events), 0);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The lock is released only after the child has been reaped, so its backup never gets a chance
  // to continue.
  holder.execute("ROLLBACK");
  for (const int fd : {watch, opened[0], opened[1], go[0], go[1]}) {
    ::close(fd);
  }
  // A normal exit would mean the backup had ended by itself and the leftover checks below would
  // prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto left = fixtures::temporaries(dir / "Backups");
  ASSERT_EQ(left.size(), 1u);

  Library library(url);
  // A recent one may belong to a backup still at work: it stays.
  EXPECT_EQ(library.backup(dir / "Backups" / "c.sqlite"), 5);
  EXPECT_EQ(fixtures::temporaries(dir / "Backups"), left);
  // Two hours exceeds the one-hour limit, which spares the test the wait.
  fixtures::backdate(dir / "Backups" / left[0], 2h);
  EXPECT_EQ(library.backup(dir / "Backups" / "d.sqlite"), 5);
  EXPECT_TRUE(fixtures::temporaries(dir / "Backups").empty());
}

TEST(CatalogBackupTest, VerificationRefusesBadBackups) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  library.save(samples(0, 5));
  const auto good = dir / "good.sqlite";
  library.backup(good);

  // The link leads to a backup that verifies, so the refusal is due to the link alone.
  const auto link = dir / "link.sqlite";
  std::filesystem::create_symlink(good, link);
  dir.write("empty.sqlite", "");

  const auto sided = dir / "sided.sqlite";
  std::filesystem::copy_file(good, sided);
  dir.write("sided.sqlite-shm", "");

  const auto future = dir / "future.sqlite";
  std::filesystem::copy_file(good, future);
  // The copy differs from the good backup only in its schema version, which is enough to have it
  // refused.
  Database(future, false).execute("PRAGMA user_version = 2");

  const auto invalid = dir / "invalid.sqlite";
  std::filesystem::copy_file(good, invalid);
  {
    Photo bad = fixtures::samplePhoto(50);
    bad.recipe.exposure = 99;
    Database db(invalid, false);
    db.execute("INSERT INTO photos (id,path,data) VALUES (?,?,?)",
               {bad.id.text(), bad.path, ostrel::toJson(bad)});
  }

  // An index whose recorded definition no longer matches its content: the schema is still a
  // catalog's, but the integrity check finds the damage.
  const auto damaged = dir / "damaged.sqlite";
  std::filesystem::copy_file(good, damaged);
  {
    Database db(damaged, false);
    db.execute("CREATE INDEX byData ON photos(data)");
    // SQLite rejects a direct UPDATE of sqlite_schema unless this is switched on. The index was
    // filled from the data column, and the edited definition then claims it covers path.
    db.execute("PRAGMA writable_schema = ON");
    db.execute("UPDATE sqlite_schema SET sql='CREATE INDEX byData ON photos(path)' "
               "WHERE name='byData'");
  }

  // "x.sqlite-WAL" does not exist either, but it gets the message about its name, not the one for
  // "missing.sqlite": the name is judged before the file is read.
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {link, "无法读取图库备份"},
      {dir / "empty.sqlite", "无法读取图库备份"},
      {dir / "missing.sqlite", "无法读取图库备份"},
      {dir / "x.sqlite-WAL", "请选择本地图库文件"},
      {sided, "检测到图库日志，请选择独立的备份文件"},
      {future, "请更新 Pelorin 后再打开此图库"},
      {invalid, "图库中的照片参数无效"},
      {damaged, "图库备份完整性校验失败"},
  };
  for (const auto& [file, expected] : cases) {
    EXPECT_EQ(errorOf([&] { Library::verifyBackup(file); }), expected) << file;
  }
  // The source of the tampered copies must itself still verify, or the refusals above could have
  // another cause.
  EXPECT_EQ(Library::verifyBackup(good), 5);
}

TEST(CatalogBackupTest, ABackupTouchedDuringVerificationIsRefused) {
  fixtures::TempDir dir;
  Library library(dir / "Library.sqlite");
  library.save(samples(0, 5));
  const auto backup = dir / "b.sqlite";
  library.backup(backup);
  int visited = 0;
  EXPECT_EQ(errorOf([&] {
              Library::readBackup(backup, [&](const BackupRow&) {
                if (++visited == 3) {
                  // This lies in 2001, so the modification time surely differs from that of the
                  // backup just written. The change comes at the third of five rows, after reading
                  // has begun. A caller should therefore act on visited rows only once readBackup
                  // has returned without an error.
                  touch(backup, 1'000'000'000);
                }
              });
            }),
            "备份文件已更改，请重新选择");
}

TEST(CatalogBackupTest, RestoreRefusesTheCatalogItselfAndBadBackupsWithoutChangingAnything) {
  fixtures::TempDir dir;
  const auto url = dir / "Library.sqlite";
  Library library(url);
  const auto photos = samples(0, 5);
  library.save(photos);

  // A hard link has another path but is the same file, so comparing paths would not recognise the
  // catalog.
  std::filesystem::create_hard_link(url, dir / "hardlink.sqlite");
  EXPECT_EQ(errorOf([&] { library.restore(url, dir / "pre1.sqlite"); }), "请选择独立的图库备份");
  EXPECT_EQ(errorOf([&] { library.restore(dir / "hardlink.sqlite", dir / "pre2.sqlite"); }),
            "请选择独立的图库备份");
  EXPECT_EQ(errorOf([&] { library.restore(dir / "missing.sqlite", dir / "pre3.sqlite"); }),
            "请选择独立的图库备份");

  const auto invalid = dir / "invalid.sqlite";
  // The backup is made first and spoiled afterwards, which leaves the catalog itself with valid
  // photos only.
  library.backup(invalid);
  {
    Photo bad = fixtures::samplePhoto(50);
    bad.flag = 3;
    Database db(invalid, false);
    db.execute("INSERT INTO photos (id,path,data) VALUES (?,?,?)",
               {bad.id.text(), bad.path, ostrel::toJson(bad)});
  }
  EXPECT_EQ(errorOf([&] { library.restore(invalid, dir / "pre4.sqlite"); }),
            "图库中的照片参数无效");

  // The pre-restore copy must not replace an existing file.
  const auto good = dir / "good.sqlite";
  // With a good backup, the taken name of the preserved copy is the only reason left for a
  // refusal.
  library.backup(good);
  dir.write("taken.sqlite", "x");
  EXPECT_EQ(errorOf([&] { library.restore(good, dir / "taken.sqlite"); }),
            "文件已存在，请换一个名称");

  EXPECT_EQ(library.all(), photos);
  // A refused restore may leave no preserved copy behind, whichever check stopped it.
  for (const char* name : {"pre1.sqlite", "pre2.sqlite", "pre3.sqlite", "pre4.sqlite"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
  EXPECT_TRUE(fixtures::temporaries(dir.path()).empty());
}

} // namespace
