// Saving the desk preferences: when the workspace writes the file, and what it writes.

#include "ostrel/base/Files.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace harness;

// The file's inode: every atomic write makes a new one.
std::optional<ino_t> inode(const std::filesystem::path& path) {
  // The word `struct` is needed because a function of the same name hides the type.
  struct stat info {};
  // A missing file gives no value rather than a failure, so results can be compared before and
  // after the file exists.
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info.st_ino;
}

// Reads at most 1 MiB, far more than the preferences need.
std::string readFile(const std::filesystem::path& path) {
  return ostrel::Files::readBounded(path, 1 << 20);
}

// Lets the debounce run out and the writer finish.
void settle(const Harness& h, TestWorkspace& workspace, std::chrono::milliseconds step) {
  // The order matters: moving the clock lets the delay expire and queue the write, draining waits
  // for that write, and delivering runs the writer's callbacks in this thread. Drained first, the
  // write would not be queued yet.
  h.clock->advance(step);
  workspace.store().drain();
  deliver();
}

// The workspace is built but not started. Both ways to a write are tried, changes followed by a
// long enough wait and an explicit save, and neither may create the file.
TEST(WorkspacePreferencesTest, NothingIsWrittenBeforeTheCatalogIsLoaded) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  const auto workspace = h.workspace();
  workspace->setSize(200);
  workspace->setShowSidebar(false);
  workspace->setBackupDate(ostrel::Date{1});
  workspace->savePreferences();
  settle(h, *workspace, 1s);
  EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));
}

// Every change restarts the wait. The drag lasts 1 s in all, so a wait counted from the first
// change would have written during the loop.
TEST(WorkspacePreferencesTest, ABurstOfChangesWritesOnceAfterTheLastOfThem) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  const auto workspace = h.started();
  // A slider drag: a change every 0.1 s for 1 s.
  for (int step = 0; step < 10; ++step) {
    workspace->setSize(150 + step);
    settle(h, *workspace, 100ms);
    EXPECT_FALSE(std::filesystem::exists(h.preferencesFile())) << step;
  }
  // The loop already let 100 ms pass after the last change. With 249 ms more that makes 349 and
  // still no file; the next millisecond completes the delay of 350 ms. The size written is the
  // last one, 150 + 9.
  settle(h, *workspace, 249ms);
  EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));
  settle(h, *workspace, 1ms);
  const std::optional<ino_t> written = inode(h.preferencesFile());
  ASSERT_TRUE(written);
  EXPECT_EQ(pelorin::DeskPreferences::load(h.preferencesFile()).size, 159);
  settle(h, *workspace, 10s);
  // The same inode after ten more seconds means no second write followed.
  EXPECT_EQ(inode(h.preferencesFile()), written);
}

TEST(WorkspacePreferencesTest, TheFileHoldsTheFocusOnlyWhileRememberingIsOn) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  const auto workspace = h.started();
  click(*workspace, 1);
  workspace->setRememberFocus(false);
  settle(h, *workspace, 1s);
  // The quotes are part of the search, so a longer key that merely contains the word does not
  // match. The backup date was not set, so its key is absent too.
  EXPECT_EQ(readFile(h.preferencesFile()).find("\"focus\""), std::string::npos);
  EXPECT_EQ(readFile(h.preferencesFile()).find("\"backupDate\""), std::string::npos);

  // Turning it on is enough to record the photo already in focus, without another click.
  workspace->setRememberFocus(true);
  settle(h, *workspace, 1s);
  EXPECT_EQ(pelorin::DeskPreferences::load(h.preferencesFile()).focus, workspace->current()->id);
}

TEST(WorkspacePreferencesTest, TheFocusAndTheOrderAreRecordedButFiltersAndSelectionsAreNot) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg"), photoAt(3, "/p/c.jpg")});
  const auto workspace = h.started();

  ostrel::Selection all = workspace->selection();
  all.selectAll();
  workspace->setSelection(all);
  // The query is set and cleared within one delay, and together with the selection it must not
  // cause a write at all.
  workspace->libraryFilter(&ostrel::Selection::query).set("b");
  workspace->clearFilters();
  settle(h, *workspace, 1s);
  EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));

  // This moves the focus to another photo, which is recorded, so the file appears for the first
  // time.
  click(*workspace, 2);
  settle(h, *workspace, 1s);
  const std::optional<ino_t> focused = inode(h.preferencesFile());
  ASSERT_TRUE(focused);

  workspace->setOrder(ostrel::PhotoOrder::rating);
  settle(h, *workspace, 1s);
  EXPECT_NE(inode(h.preferencesFile()), focused);
  const pelorin::DeskPreferences saved = pelorin::DeskPreferences::load(h.preferencesFile());
  EXPECT_EQ(saved.order, ostrel::PhotoOrder::rating);
  // The direction is saved along with the order, though the test sets only the order.
  EXPECT_TRUE(saved.descending);
}

TEST(WorkspacePreferencesTest, EachPreferenceFieldIsRecorded) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  const auto workspace = h.started();
  workspace->setSize(300);
  workspace->setShowSidebar(false);
  workspace->setRevealExportFolder(false);
  workspace->setBackupDate(ostrel::Date{42.25});
  // The four changes share one delay and end up in one file.
  settle(h, *workspace, 1s);
  const pelorin::DeskPreferences saved = pelorin::DeskPreferences::load(h.preferencesFile());
  // Compares the whole set of preferences, so fields not named below are covered as well. The date
  // has a fraction to show that it is not rounded.
  EXPECT_EQ(saved, workspace->preferences());
  EXPECT_EQ(saved.size, 300);
  EXPECT_FALSE(saved.sidebar);
  EXPECT_FALSE(saved.revealExportFolder);
  EXPECT_EQ(saved.backupDate, ostrel::Date{42.25});
}

TEST(WorkspacePreferencesTest, AnImmediateSaveWritesNowAndEndsTheWait) {
  Harness h;
  pelorin::WorkspaceServices services = h.services();
  services.timing.preferencesDelay = 10ms;
  // Built before the catalog has any records; they only need to be there by `start`, which loads
  // them.
  TestWorkspace workspace(h.database, nullptr, true, services);
  h.catalog({photoAt(1, "/p/a.jpg")});
  fixtures::await(workspace.start());

  workspace.setSize(133);
  workspace.savePreferences();
  // The clock has not moved since the change, so a file found here comes from the explicit save
  // and not from the delay.
  workspace.store().drain();
  const std::optional<ino_t> written = inode(h.preferencesFile());
  ASSERT_TRUE(written);
  EXPECT_EQ(pelorin::DeskPreferences::load(h.preferencesFile()).size, 133);
  // The change had also begun a wait. A full second would let it expire, so the unchanged inode
  // shows that the save ended it.
  settle(h, workspace, 1s);
  EXPECT_EQ(inode(h.preferencesFile()), written);

  // The shortened delay.
  workspace.setSize(144);
  settle(h, workspace, 9ms);
  EXPECT_EQ(inode(h.preferencesFile()), written);
  settle(h, workspace, 1ms);
  EXPECT_EQ(pelorin::DeskPreferences::load(h.preferencesFile()).size, 144);
}

TEST(WorkspacePreferencesTest, AFailedWriteSaysSoOnTheStatusLine) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  // A folder where the file belongs: the write cannot replace it.
  std::filesystem::create_directories(h.preferencesFile());
  const auto workspace = h.started();
  workspace->setSize(180);
  settle(h, *workspace, 1s);
  // The failure reaches the status line through the writer's callback, which `settle` delivers
  // after moving the clock, so the text has not yet timed out. The workspace keeps the new size
  // although the file does not hold it.
  EXPECT_EQ(workspace->status(), QStringLiteral("设置未能保存"));
  EXPECT_EQ(workspace->size(), 180);
}

} // namespace
