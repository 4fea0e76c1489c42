// The catalog backup, check and restore commands of the workspace, on real catalog files.

#include "fixtures/Errors.hpp"
#include "ostrel/base/Files.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"

#include <QLocale>
#include <QRegularExpression>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace harness;
using pelorin::CatalogResult;
using pelorin::ConfirmationButton;

// The bound 64 << 20 is 67,108,864 bytes, or 64 MiB. The bytes are compared before and after a
// refused backup, so the whole file has to fit within it.
std::string readFile(const std::filesystem::path& path) {
  return ostrel::Files::readBounded(path, 64 << 20);
}

// A directory iterator gives its entries in no defined order, so the names are sorted. Two
// listings of an unchanged folder then compare equal with ==.
std::vector<std::string> names(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The ids keep the order of the photos, so comparing two results checks the sequence as well as
// the membership.
std::vector<ostrel::Uuid> ids(const std::vector<ostrel::Photo>& photos) {
  std::vector<ostrel::Uuid> found;
  for (const ostrel::Photo& photo : photos) {
    found.push_back(photo.id);
  }
  return found;
}

// The result expected of a refused command: the message, no file and the failed flag. Comparing
// against the whole value also checks that no file is offered along with the error.
CatalogResult failed(const char* message) {
  return CatalogResult{QString::fromUtf8(message), std::nullopt, true};
}

// The message a restore throws, or "(no error)".
std::string restoreError(TestWorkspace& workspace, const std::filesystem::path& file) {
  // The stamp is taken at the moment of the call, so it matches the file, and an error must have
  // another cause than a changed backup. The file has to exist, because the stamp is dereferenced.
  // Awaiting inside the lambda lets the task's exception reach errorOf.
  return fixtures::errorOf(
      [&] { fixtures::await(workspace.replaceCatalog(file, *ostrel::Stamp::of(file))); });
}

// A started workspace over two photos, and a backup of one other photo beside its catalog.
struct SmallHarness {
  // The order of the fields matters. backup is initialised from h.dir, so h comes before it;
  // workspace comes last, so it is destroyed before the seams and the harness it was started with.
  // The tests also unpack the struct by position with a structured binding, so a field added or
  // moved here has to be changed there too.
  Harness h;
  std::vector<ostrel::Photo> catalog{photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")};
  std::filesystem::path backup = h.dir / "backup.sqlite";
  CatalogSeams seams;
  std::unique_ptr<TestWorkspace> workspace;

  // The catalog is written before the workspace starts, so that there is something to load. The
  // backup's id 7 differs from the catalog's 1 and 2, so a list of ids tells which of the two is
  // in place.
  SmallHarness() {
    h.catalog(catalog);
    writeBackup(backup, {photoAt(7, "/q/x.jpg")});
    workspace = seams.started(h);
  }
};

TEST(WorkspaceCatalogTest, AnEmptyCatalogBacksUpVerifiedRecordsTheDateAndSavesItAtOnce) {
  Harness h;
  h.catalog({});
  CatalogSeams seams;
  const auto workspace = seams.started(h);
  // An old failure is planted here so that the check right after the start can show that a new
  // backup clears it.
  workspace->setCatalogResult(failed("earlier"));
  const std::filesystem::path target = h.dir / "Pelorin 2024-03-05 210409.sqlite";

  // The task is kept and not awaited yet. The busy text and the cleared result are read first, so
  // both must be set before the coroutine first suspends.
  QCoro::Task<> running = workspace->backupCatalog(target);
  EXPECT_EQ(workspace->busy(), QStringLiteral("正在备份图库…"));
  EXPECT_FALSE(workspace->catalogResult());
  fixtures::await(std::move(running));

  EXPECT_EQ(workspace->catalogResult(),
            (CatalogResult{QStringLiteral("备份已校验 · 0 张"), target, false}));
  EXPECT_FALSE(workspace->busy());
  ASSERT_TRUE(workspace->backupDate());
  EXPECT_EQ(ostrel::Library::verifyBackup(target), 0);
  // Written without waiting for the debounce.
  workspace->store().drain();
  // Reads the preferences back from disk, so the date has to be in the file and not just in the
  // workspace's memory.
  EXPECT_EQ(pelorin::DeskPreferences::load(h.preferencesFile()).backupDate,
            workspace->backupDate());
}

TEST(WorkspaceCatalogTest, TwoBackupsInOneSecondShareTheirNameAndTheSecondOverwritesNothing) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  CatalogSeams seams;
  const auto workspace = seams.started(h);
  std::filesystem::create_directory(h.dir / "Backups");
  // The answer is set before the command runs, because the command asks the chooser itself.
  seams.chooser->answer = {h.dir / "Backups"};

  workspace->chooseBackupFolder();
  finish(*workspace);
  ASSERT_EQ(seams.chooser->requests.size(), 1u);
  const pelorin::ChooserRequest& request = seams.chooser->requests.front();
  EXPECT_EQ(request.title, QStringLiteral("备份图库索引与调整"));
  EXPECT_EQ(request.prompt, QStringLiteral("备份到这里"));
  EXPECT_TRUE(request.folders && !request.files && request.createFolders);
  // Exactly one entry is expected, so a temporary or side file left next to the backup would fail
  // the test too.
  const std::vector<std::string> made = names(h.dir / "Backups");
  ASSERT_EQ(made.size(), 1u);
  // The name comes from the clock, so its shape is checked here. The exact text for a fixed time
  // is checked through backupName in a test of its own.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pelorin \\d{4}-\\d{2}-\\d{2} \\d{6}\\.sqlite$"))
                  .match(QString::fromStdString(made.front()))
                  .hasMatch())
      << made.front();
  const std::filesystem::path first = h.dir / "Backups" / made.front();
  EXPECT_EQ(workspace->catalogResult(),
            (CatalogResult{QStringLiteral("备份已校验 · 2 张"), first, false}));

  // The same second gives the same name, and a backup never replaces a file.
  const std::string bytes = readFile(first);
  const std::optional<ostrel::Date> date = workspace->backupDate();
  // The catalog is changed before the second backup, so overwriting the first file would show up
  // as different bytes. Passing the first path again gives the name clash without depending on two
  // runs falling in one second.
  h.catalog({photoAt(3, "/p/c.jpg")});
  fixtures::await(workspace->backupCatalog(first));
  EXPECT_EQ(workspace->catalogResult(), failed("文件已存在，请换一个名称"));
  // A refused backup must leave the date of the last good one as it was.
  EXPECT_EQ(workspace->backupDate(), date);
  EXPECT_FALSE(workspace->busy());
  EXPECT_EQ(readFile(first), bytes);
  EXPECT_EQ(names(h.dir / "Backups"), made);
}

TEST(WorkspaceCatalogTest, BackupNamesHaveAsciiDigitsAndA24HourClockInAnyLocale) {
  // The default locale is shared by the whole process, so it is kept here and put back at the end.
  // The check in between is an EXPECT, which does not return on failure, so the restoring line is
  // still reached.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  // 21:04:09 has to come out as 210409. A 12-hour clock would give 090409, and the locale's own
  // digits would not match the ASCII ones expected.
  const QDateTime evening(QDate(2024, 3, 5), QTime(21, 4, 9));
  EXPECT_EQ(pelorin::Workspace::backupName(evening),
            QStringLiteral("Pelorin 2024-03-05 210409.sqlite"));
  QLocale::setDefault(previous);
}

TEST(WorkspaceCatalogTest, BackingUpWaitsForALoadedCatalogWithNothingElseInTheWay) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  CatalogSeams seams;
  const std::filesystem::path target = h.dir / "b.sqlite";

  // This workspace is built but not started, so no catalog is loaded. The backup then ends without
  // any result, not even a failed one.
  const auto unloaded = seams.workspace(h);
  fixtures::await(unloaded->backupCatalog(target));
  EXPECT_FALSE(unloaded->catalogResult());

  const auto started = seams.started(h);
  started->setAction(pelorin::LibraryAction::export_);
  fixtures::await(started->backupCatalog(target));
  // The open action is cleared before the busy text is set, so the second attempt has just the
  // busy state in its way.
  started->setAction(std::nullopt);
  started->setBusy(QStringLiteral("正在入库…"));
  fixtures::await(started->backupCatalog(target));
  EXPECT_FALSE(started->catalogResult());
  // All three attempts use the same target, so this one check covers them all.
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(WorkspaceCatalogTest, CheckingWorksWithoutALoadedCatalogButRestoringIsRefused) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  const std::filesystem::path backup = h.dir / "backup.sqlite";
  writeBackup(backup, {photoAt(7, "/q/x.jpg"), photoAt(8, "/q/y.jpg")});
  CatalogSeams seams;
  const auto workspace = seams.workspace(h);

  {
    // The check runs on the thread pool, held here until the busy text has been seen.
    PoolHold hold;
    QCoro::Task<> checking = workspace->checkBackup(backup);
    EXPECT_EQ(workspace->busy(), QStringLiteral("正在校验备份…"));
    // The pool has to be released before the await; the check could not run while it is held, and
    // the wait would not end.
    hold.release();
    fixtures::await(std::move(checking));
  }
  const CatalogResult passed{QStringLiteral("校验通过 · 2 张"), backup, false};
  EXPECT_EQ(workspace->catalogResult(), passed);
  EXPECT_FALSE(workspace->busy());

  bool asked = false;
  // The callback would agree to a restore and note that it was asked. Without a loaded catalog it
  // must not be called at all, and the outcome is the same as that of a plain check.
  fixtures::await(workspace->checkBackup(backup, [&](std::int64_t) { return asked = true; }));
  EXPECT_FALSE(asked);
  EXPECT_EQ(workspace->catalogResult(), passed);
  EXPECT_FALSE(workspace->busy());
  // Calls the restore directly, without the check that comes before it, and under the busy text a
  // check shows. The refusal therefore has to come from the restore's own test for a loaded
  // catalog.
  workspace->setBusy(QStringLiteral("正在校验备份…"));
  EXPECT_EQ(restoreError(*workspace, backup), "当前图库不可用");
  EXPECT_EQ(ids(h.stored()), ids({photoAt(1, "/p/a.jpg")}));
}

TEST(WorkspaceCatalogTest, TheLiveCatalogIsRefusedByAnyPathThatLeadsToIt) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  std::filesystem::create_directory(h.dir / "elsewhere");
  // The hard link is the same file under a second name that no path clean-up leads back to, so
  // recognising it takes a comparison of the files themselves. The copy made below has equal
  // content but is a different file.
  std::filesystem::create_hard_link(h.database, h.dir / "elsewhere" / "hard.sqlite");
  std::filesystem::create_symlink(h.database, h.dir / "elsewhere" / "soft.sqlite");
  std::filesystem::create_directory_symlink(h.dir.path(), h.dir / "elsewhere" / "up");
  std::filesystem::copy_file(h.database, h.dir / "elsewhere" / "copy.sqlite");
  CatalogSeams seams;
  const auto workspace = seams.started(h);

  // The folder "nowhere" is not created, so the system cannot follow that path; it leads to the
  // catalog just by its text, once ".." cancels the name before it. The path through "up" needs
  // the directory link followed instead.
  for (const std::filesystem::path& path : {
           h.dir.path() / "." / "Library.sqlite",
           h.dir.path() / "elsewhere" / ".." / "Library.sqlite",
           h.dir.path() / "nowhere" / ".." / "Library.sqlite",
           h.dir.path() / "elsewhere" / "up" / "Library.sqlite",
           h.dir.path() / "elsewhere" / "hard.sqlite",
           h.dir.path() / "elsewhere" / "soft.sqlite",
       }) {
    // The callback agrees to a restore, so nothing but the refusal keeps the live catalog from
    // being restored over itself.
    fixtures::await(workspace->checkBackup(path, [](std::int64_t) { return true; }));
    EXPECT_EQ(workspace->catalogResult(), failed("请选择备份副本")) << path;
    EXPECT_FALSE(workspace->busy());
  }
  // A copy is a file of its own.
  const std::filesystem::path copy = h.dir / "elsewhere" / "copy.sqlite";
  fixtures::await(workspace->checkBackup(copy));
  EXPECT_EQ(workspace->catalogResult(),
            (CatalogResult{QStringLiteral("校验通过 · 1 张"), copy, false}));
  // A restore puts its copy of the old catalog in this folder, so its absence shows that no
  // restore got that far.
  EXPECT_FALSE(std::filesystem::exists(workspace->recoveryFolder()));
}

TEST(WorkspaceCatalogTest, ABackupChangedAfterItsCheckIsNotRestored) {
  SmallHarness desk;
  auto& [h, catalog, backup, seams, workspace] = desk;

  // Between the check's stamp and the restore's, the file gets a new modification time.
  const auto touch = [&](std::int64_t) {
    // The first entry, the access time, is left alone by UTIME_OMIT; the second sets the
    // modification time to 1,000,000,000 seconds after the epoch. The content stays the same, so
    // the refusal rests on the stamp and not on the bytes.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, backup.c_str(), times, 0);
    return true;
  };
  fixtures::await(workspace->checkBackup(backup, touch));

  EXPECT_EQ(workspace->catalogResult(), failed("备份已更改，请重新选择"));
  EXPECT_FALSE(workspace->busy());
  EXPECT_EQ(ids(workspace->photos()), ids(catalog));
  EXPECT_EQ(ids(h.stored()), ids(catalog));
  EXPECT_FALSE(std::filesystem::exists(workspace->recoveryFolder()));
}

TEST(WorkspaceCatalogTest, ARestoreStartsTheModelAfreshAndKeepsTheOldCatalogAsACopy) {
  Harness h;
  // Three photos here against two in the backup, so the question's two counts cannot be swapped
  // unnoticed.
  const std::vector<ostrel::Photo> catalog{photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg"),
                                           photoAt(3, "/p/c.jpg")};
  h.catalog(catalog);
  const std::vector<ostrel::Photo> saved{photoAt(7, "/q/x.jpg"), photoAt(8, "/q/y.jpg")};
  const std::filesystem::path backup = h.dir / "backup.sqlite";
  writeBackup(backup, saved);
  CatalogSeams seams;
  seams.chooser->answer = {backup};
  // The answer is the position of the button: 1 is the restore, while the default, 0, is cancel.
  seams.confirmation->answer = 1;
  const auto workspace = seams.started(h);

  // A desk in the middle of work.
  workspace->setOrder(ostrel::PhotoOrder::name, true);
  ostrel::Selection filtered = workspace->selection();
  // Neither path in the backup contains "b", so a filter that outlived the restore would hide both
  // photos and the visible count of 2 would fail.
  filtered.query = "b";
  workspace->setSelection(std::move(filtered));
  workspace->refresh();
  click(*workspace, 0);
  workspace->setDeveloping(true);
  workspace->setClipboard(ostrel::Recipe());
  workspace->setExpandedFolders({"/p"});
  pelorin::EditHistory history;
  // One entry is enough to make the history differ from an empty one, so the later comparison
  // shows that the restore cleared it.
  history.past.push_back({{catalog[0]}, {catalog[0]}, false, "星级"});
  workspace->setHistory(history);
  // Kept to show that the copy made before a restore does not count as a backup of the user's own.
  const std::optional<ostrel::Date> backupDate = workspace->backupDate();

  workspace->chooseBackup(true);
  finish(*workspace);

  const pelorin::ChooserRequest& request = seams.chooser->requests.at(0);
  EXPECT_EQ(request.title, QStringLiteral("从备份恢复图库"));
  EXPECT_EQ(request.prompt, QStringLiteral("校验"));
  EXPECT_TRUE(request.files && !request.folders && !request.multiple);
  EXPECT_EQ(request.extensions, QStringList{QStringLiteral("sqlite")});
  ASSERT_EQ(seams.confirmation->requests.size(), 1u);
  const pelorin::ConfirmationRequest& question = seams.confirmation->requests.front();
  EXPECT_EQ(question.message, QStringLiteral("恢复「backup.sqlite」？"));
  EXPECT_EQ(question.details, QStringLiteral("将用备份中的 2 条记录替换当前 3 条记录。"
                                             "恢复前会自动备份当前图库。原片和云端内容不变。"));
  ASSERT_EQ(question.buttons.size(), 2u);
  EXPECT_EQ(question.buttons[0].title, QStringLiteral("取消"));
  EXPECT_EQ(question.buttons[1].title, QStringLiteral("恢复图库"));
  EXPECT_EQ(question.buttons[1].role, ConfirmationButton::Role::destructive);
  EXPECT_EQ(question.defaultButton, 0u);

  // The ids are expected as 7, 8 although the desk sorts by name descending, which would put y.jpg
  // first. photos() thus follows the catalog's order and not the one on display.
  EXPECT_EQ(ids(workspace->photos()), ids(saved));
  EXPECT_EQ(ids(h.stored()), ids(saved));
  EXPECT_EQ(workspace->history(), pelorin::EditHistory());
  EXPECT_FALSE(workspace->developing());
  EXPECT_EQ(workspace->page(), pelorin::DeskPage::library);
  EXPECT_TRUE(workspace->expandedFolders().empty());
  EXPECT_FALSE(workspace->clipboard());
  // The filter is dropped with the old catalog, while the sort order and its direction are kept.
  EXPECT_EQ(workspace->selection().query, "");
  EXPECT_EQ(workspace->selection().order, ostrel::PhotoOrder::name);
  EXPECT_TRUE(workspace->selection().descending);
  EXPECT_EQ(workspace->selection().visible().size(), 2u);
  EXPECT_EQ(workspace->indices().size(), 2u);
  EXPECT_EQ(workspace->backupDate(), backupDate);
  EXPECT_TRUE(workspace->loaded());
  EXPECT_FALSE(workspace->busy());

  // The row reveals the copy made before the restore: the old catalog.
  ASSERT_TRUE(workspace->catalogResult());
  EXPECT_EQ(workspace->catalogResult()->message, QStringLiteral("已恢复 2 张 · 恢复前副本"));
  EXPECT_FALSE(workspace->catalogResult()->failed);
  const std::filesystem::path copy = workspace->catalogResult()->file.value();
  EXPECT_EQ(copy.parent_path(), h.dir / "Recovery");
  // The 36 characters are those of an upper-case UUID: 32 hex digits and 4 hyphens.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pelorin-[0-9A-F-]{36}\\.sqlite$"))
                  .match(QString::fromStdString(copy.filename().string()))
                  .hasMatch());
  // Opens the copy as a library of its own, which shows that it can be read and holds the three
  // old photos.
  EXPECT_EQ(ids(ostrel::Library(copy).all()), ids(catalog));
  // The preferences are saved at once.
  workspace->store().drain();
  EXPECT_EQ(pelorin::DeskPreferences::load(h.preferencesFile()).order, ostrel::PhotoOrder::name);
}

TEST(WorkspaceCatalogTest, ACancelledQuestionKeepsTheCheckAndAFailedRestoreChangesNothing) {
  SmallHarness desk;
  auto& [h, catalog, backup, seams, workspace] = desk;
  click(*workspace, 1);
  pelorin::EditHistory history;
  history.past.push_back({{catalog[0]}, {catalog[0]}, false, "星级"});
  workspace->setHistory(history);
  // The focus is noted before the failing restore, so that its survival can be checked along with
  // the history.
  const std::optional<ostrel::Uuid> focus = workspace->selection().focus();

  // Answering no ends the command with the result of the check, just as if no restore had been
  // offered.
  fixtures::await(workspace->checkBackup(backup, [](std::int64_t) { return false; }));
  EXPECT_EQ(workspace->catalogResult(),
            (CatalogResult{QStringLiteral("校验通过 · 1 张"), backup, false}));

  // The recovery folder cannot be made: a file has its name.
  h.dir.write("Recovery", "not a folder");
  fixtures::await(workspace->checkBackup(backup, [](std::int64_t) { return true; }));
  ASSERT_TRUE(workspace->catalogResult());
  EXPECT_TRUE(workspace->catalogResult()->failed);
  EXPECT_FALSE(workspace->catalogResult()->file);
  // The wording is left open here; the test asks just for some text to show.
  EXPECT_FALSE(workspace->catalogResult()->message.isEmpty());
  EXPECT_FALSE(workspace->busy());
  // Both the photos in memory and those on disk are compared, because a half-done restore could
  // change one and not the other.
  EXPECT_EQ(ids(workspace->photos()), ids(catalog));
  EXPECT_EQ(ids(h.stored()), ids(catalog));
  EXPECT_EQ(workspace->selection().focus(), focus);
  EXPECT_EQ(workspace->history(), history);
}

} // namespace
