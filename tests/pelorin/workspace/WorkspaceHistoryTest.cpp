// Undo, redo and revert on a real catalog: what comes back, what is saved, what the status line
// says, when the commands refuse, and the limits of the history.

#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;
using pelorin::Workspace;

// A started workspace over real JPEG originals.
struct HistoryHarness {
  // The records go into the catalog file before the workspace starts, since the start is what
  // loads them.
  explicit HistoryHarness(int count = 2) {
    originals = jpegOriginals(h.dir.path(), count);
    h.catalog(originals);
    workspace = h.started();
  }

  Workspace& w() const { return *workspace; }

  // Drains the writer first, so the file holds every edit queued so far, then opens the file
  // afresh and reads it apart from the workspace's memory. `index` is the position in the order
  // the file returns, and `at` throws when it is too large.
  Photo stored(std::size_t index) const {
    w().store().drain();
    const std::vector<Photo> all = h.stored();
    return all.at(index);
  }

  // One develop change of the current photo (a slider step after a pause).
  void develop(double exposure) const {
    // The pause keeps this change apart from an earlier one. Moving the clock also ages the status
    // line, so a status has to be read before later pauses add up to its lifetime.
    h.clock->advance(1s);
    w().edit(pelorin::EditScope{.currentOnly = true, .verifyOriginals = true},
             [&](Photo& photo) { photo.recipe.exposure = exposure; });
  }

  // The clock stands still here, yet two calls in a row make two history entries: after ratings 2
  // and 3, one undo gives 2.
  void rate(int rating) const {
    w().edit({}, [&](Photo& photo) { photo.rate(rating); });
  }

  // Members are destroyed in reverse order, so the workspace goes before the temporary folder that
  // holds its catalog.
  harness::Harness h;
  std::vector<Photo> originals;
  std::unique_ptr<TestWorkspace> workspace;
};

TEST(WorkspaceHistoryTest, UndoAndRedoPutTheRecordsBackAndSayWhatTheyDid) {
  const HistoryHarness d;
  // Nothing to undo: no status.
  d.w().moveHistory(false);
  EXPECT_EQ(d.w().status(), QString());

  d.develop(0.5);
  d.w().organize("", {"风景"}, false);
  // Undo takes the newest entry first: the keyword goes, then the exposure, so the status names
  // the develop change. The two redos run the other way and end on the keyword.
  d.w().moveHistory(false);
  d.w().moveHistory(false);
  EXPECT_EQ(d.w().status(), QStringLiteral("撤销显影调整"));
  // Whole records are compared, in memory and in the file, so any field left changed by the undo
  // would show.
  EXPECT_EQ(d.w().photos()[0], d.originals[0]);
  EXPECT_EQ(d.stored(0), d.originals[0]);

  d.w().moveHistory(true);
  d.w().moveHistory(true);
  EXPECT_EQ(d.w().status(), QStringLiteral("重做关键词更改"));
  EXPECT_EQ(d.stored(0).recipe.exposure, 0.5);
  EXPECT_EQ(d.stored(0).keywords, std::vector<std::string>{"风景"});
  EXPECT_EQ(d.w().history().past.size(), 2u);
  EXPECT_TRUE(d.w().history().future.empty());
  // The status line clears itself.
  d.h.clock->advance(2s);
  EXPECT_EQ(d.w().status(), QString());
}

// Three edits make entries 0, 1 and 2. The test undoes one and keeps the result as its model,
// redoes it, then expects `revertHistory(2)` to reach the same history, photos and stored record.
TEST(WorkspaceHistoryTest, RevertingFromTheNewestEntryIsOneUndoWithoutStatus) {
  const HistoryHarness d;
  d.rate(2);
  d.develop(0.5);
  d.rate(4);
  d.w().moveHistory(false);
  const pelorin::EditHistory undone = d.w().history();
  const std::vector<Photo> photos = d.w().photos();
  const Photo saved = d.stored(0);
  d.w().moveHistory(true);
  // The redo left its own text on the status line; it is cleared so that the check below sees only
  // what the revert sets.
  d.w().setStatus(QString());

  d.w().revertHistory(2);
  EXPECT_EQ(d.w().status(), QString());
  EXPECT_EQ(d.w().history(), undone);
  EXPECT_EQ(d.w().photos(), photos);
  EXPECT_EQ(d.stored(0), saved);

  // Outside the undo stack nothing happens.
  for (const std::ptrdiff_t index : {std::ptrdiff_t{2}, std::ptrdiff_t{-1}}) {
    // Two entries remain after the revert, so 2 is one past the end and -1 lies before the start.
    d.w().revertHistory(index);
    EXPECT_EQ(d.w().history(), undone) << index;
  }
}

TEST(WorkspaceHistoryTest, RevertingToAnEntryUndoesItAndEveryNewerOne) {
  const HistoryHarness d;
  d.rate(2);
  d.develop(0.5);
  d.w().organize("精选", {}, false);
  // Entries are rating (0), exposure (1) and collection (2). Reverting to 1 undoes 2, then 1,
  // which leaves one entry in the past and two to redo.
  d.w().revertHistory(1);
  EXPECT_EQ(d.stored(0).rating, 2);
  EXPECT_EQ(d.stored(0).recipe.exposure, 0);
  EXPECT_TRUE(d.stored(0).collections.empty());
  EXPECT_TRUE(d.w().collections().empty());
  ASSERT_EQ(d.w().history().past.size(), 1u);
  ASSERT_EQ(d.w().history().future.size(), 2u);
  // Redo replays them in the order they were made.
  d.w().moveHistory(true);
  EXPECT_EQ(d.w().status(), QStringLiteral("重做显影调整"));
  d.w().moveHistory(true);
  EXPECT_EQ(d.w().status(), QStringLiteral("重做集合更改"));
  EXPECT_EQ(d.stored(0).collections, std::vector<std::string>{"精选"});
}

TEST(WorkspaceHistoryTest, NothingHappensWhileTheCommandsAreClosed) {
  const struct {
    const char* name;
    std::function<void(Workspace&)> arrange;
  } cases[] = {
      {"a sheet", [](Workspace& w) { w.setAction(pelorin::LibraryAction::history); }},
      {"a notice", [](Workspace& w) { w.setNotice(pelorin::Notice::make("x")); }},
      {"a crop",
       [](Workspace& w) { w.setCropping(std::make_shared<pelorin::CropSession>(*w.current())); }},
      {"another page", [](Workspace& w) { w.setPage(pelorin::DeskPage::timeline); }},
  };
  // Each case gets a fresh workspace, so one closed state cannot hide behind another. One undo
  // beforehand leaves an entry on both sides, so undo, redo and revert would each have something
  // to do if they were open.
  for (const auto& c : cases) {
    const HistoryHarness d;
    d.rate(2);
    d.rate(3);
    d.w().moveHistory(false);
    const pelorin::EditHistory history = d.w().history();
    c.arrange(d.w());
    d.w().moveHistory(false);
    d.w().moveHistory(true);
    d.w().revertHistory(0);
    EXPECT_EQ(d.w().history(), history) << c.name;
    EXPECT_EQ(d.stored(0).rating, 2) << c.name;
    // The text is that of the undo made before the commands were closed. It is still there because
    // the clock has not moved since.
    EXPECT_EQ(d.w().status(), QStringLiteral("撤销选片标记")) << c.name;
  }
}

TEST(WorkspaceHistoryTest, TheHistoryKeepsAHundredEntriesAndGivesUpAHugeOneForTheNext) {
  harness::Harness h;
  std::vector<Photo> photos;
  for (int index = 0; index < 12'000; ++index) {
    // These paths name no real files; the edits below change records only.
    photos.push_back(photoAt(index, "/p/" + std::to_string(index) + ".jpg"));
  }
  h.catalog(photos);
  const auto workspace = h.started();
  // The ratings run 1, 2, 3, 4, 5, 1 and so on. The 101st edit pushes out the first, so the oldest
  // entry left is the one that rated 2.
  for (int rating = 0; rating < 101; ++rating) {
    workspace->edit({}, [&](Photo& photo) { photo.rate(rating % 5 + 1); });
  }
  ASSERT_EQ(workspace->history().past.size(), 100u);
  // The first entry (rated 1) gave way; the next rated 2.
  EXPECT_EQ(workspace->history().past.front().after[0].rating, 2);

  ostrel::Selection everything = workspace->selection();
  everything.selectAll();
  workspace->setSelection(std::move(everything));
  // One entry over all 12,000 photos drives out the hundred before it but is itself kept as the
  // newest. The next edit, of a single photo, then drives it out in turn, so the history is down
  // to one small entry.
  workspace->organize("全部", {}, false);
  ASSERT_EQ(workspace->history().past.size(), 1u);
  EXPECT_EQ(workspace->history().past[0].after.size(), 12'000u);
  click(*workspace, 0);
  workspace->edit({}, [](Photo& photo) { photo.mark(1); });
  ASSERT_EQ(workspace->history().past.size(), 1u);
  EXPECT_EQ(workspace->history().past[0].name, "选片标记");
  // Waits for the queued writes while the temporary folder still exists.
  workspace->store().drain();
}

} // namespace
