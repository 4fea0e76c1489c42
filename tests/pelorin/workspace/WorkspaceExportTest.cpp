/*
 * Exports real JPEG originals through a workspace and checks the files written, the status line,
 * the notice and which folders were opened. The harness fills a catalog, puts a scripted folder
 * chooser and a recording file manager into the services, then starts the workspace and selects
 * every photo. A test starts an export, looks at the busy state at once, and calls `finish()`
 * before it looks at the outcome. Where a cancel must land at a known moment, the thread pool is
 * held or a callback stops the export at a chosen photo.
 */
#include "fixtures/Temporaries.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/previews/ExportSettings.hpp"
#include "pelorin/workspace/ImportHarness.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;

// Keeps what the workspace asked the file manager to open.
class RecordingReveal final : public pelorin::FileReveal {
public:
  std::vector<std::filesystem::path> opened;
  // Reveal requests are not recorded, so an empty `opened` speaks only for `open`.
  QCoro::Task<> reveal(std::filesystem::path) override { co_return; }
  QCoro::Task<> open(std::filesystem::path folder) override {
    opened.push_back(std::move(folder));
    co_return;
  }
};

// The handle is taken by value: the coroutine keeps it alive until the end, even though the
// workspace drops its own pointer when the export is over.
QCoro::Task<> finishing(std::shared_ptr<pelorin::TaskHandle> task) {
  co_await task->finished();
}

// Three catalogued originals "IMG_1.jpg" … in "Shoot", all selected, and an empty "Out".
struct ExportHarness {
  // Member order matters: `out` is built from `h.dir`, so `h` comes first, and `workspace` comes
  // last so that it is destroyed before the database and services it was given.
  Harness h;
  std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
  std::shared_ptr<RecordingReveal> reveal = std::make_shared<RecordingReveal>();
  std::vector<Photo> photos;
  std::filesystem::path out = h.dir / "Out";
  std::unique_ptr<TestWorkspace> workspace;

  // `reaching` gets the zero-based index of a photo as the export comes to it; left empty, nothing
  // intervenes.
  explicit ExportHarness(int count = 3, std::function<void(int)> reaching = {}) {
    std::filesystem::create_directories(h.dir / "Shoot");
    std::filesystem::create_directories(out);
    photos = jpegOriginals(h.dir / "Shoot", count);
    h.catalog(photos);
    // The replacements must be in `services` before the workspace is constructed with them.
    pelorin::WorkspaceServices services = h.services();
    services.chooser = chooser;
    services.reveal = reveal;
    services.exportReaching = std::move(reaching);
    workspace = std::make_unique<TestWorkspace>(h.database, nullptr, true, services);
    fixtures::await(workspace->start());
    selectAll();
  }

  void selectAll() {
    ostrel::Selection copy = workspace->selection();
    copy.selectAll();
    workspace->setSelection(std::move(copy));
  }

  // Runs the started export to its end.
  void finish() {
    // A job whose every step was ready at once has ended already.
    if (const std::shared_ptr<pelorin::TaskHandle> task = workspace->exportTask()) {
      fixtures::await(finishing(task));
    }
    // Also runs when the task had already ended, so the checks that follow need not care which way
    // it went.
    deliver();
  }
};

TEST(WorkspaceExportTest, AFailedPhotoGivesANoticeAndTheFolderStaysClosed) {
  ExportHarness desk;
  std::filesystem::remove(desk.photos[1].path); // offline since it was catalogued
  desk.workspace->exportTo(desk.out, ostrel::ExportOptions{});
  // These three hold before `finish()`: starting the export already sets the busy text, a progress
  // of 0 of 3 and the block on other actions.
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在导出…"));
  EXPECT_EQ(desk.workspace->batchProgress(), (pelorin::BatchProgress{0, 3}));
  EXPECT_FALSE(desk.workspace->canAct());
  desk.finish();

  EXPECT_EQ(desk.workspace->status(), QStringLiteral("已导出 2 张"));
  ASSERT_TRUE(desk.workspace->notice());
  // The status counts successes only, the notice both: of 3 photos one file is gone, which gives 2
  // and 1. IMG_3 below shows that the failure does not stop the photos after it.
  EXPECT_EQ(desk.workspace->notice()->title, QStringLiteral("已导出 2 张，1 张失败"));
  EXPECT_EQ(desk.workspace->notice()->details, QStringLiteral("IMG_2.jpg · 原片离线或无法读取"));
  EXPECT_TRUE(desk.reveal->opened.empty());
  EXPECT_EQ(desk.workspace->busy(), std::nullopt);
  EXPECT_EQ(desk.workspace->batchProgress(), std::nullopt);
  EXPECT_EQ(desk.workspace->exportTask(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(desk.out / "IMG_1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(desk.out / "IMG_3.jpg"));
}

TEST(WorkspaceExportTest, ACleanRunOpensTheFolderWhenThePreferenceAsks) {
  ExportHarness desk;
  desk.workspace->exportTo(desk.out, ostrel::ExportOptions{});
  desk.finish();
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("已导出 3 张"));
  EXPECT_EQ(desk.workspace->notice(), std::nullopt);
  EXPECT_EQ(desk.reveal->opened, std::vector<std::filesystem::path>{desk.out});

  desk.workspace->setRevealExportFolder(false);
  desk.workspace->exportTo(desk.out, ostrel::ExportOptions{});
  desk.finish();
  // Still the one entry from the first run, so the second opened nothing.
  EXPECT_EQ(desk.reveal->opened.size(), 1u);
  // The second run numbered its names rather than replace the first run's files.
  EXPECT_TRUE(std::filesystem::exists(desk.out / "IMG_1-2.jpg"));
}

TEST(WorkspaceExportTest, NothingStartsWithoutAVisibleSelectedPhoto) {
  ExportHarness desk;
  // Every photo hidden by the search: no export of nothing, and no folder opened.
  desk.workspace->libraryFilter(&ostrel::Selection::query).set("no such photo");
  desk.workspace->exportTo(desk.out, ostrel::ExportOptions{});
  EXPECT_EQ(desk.workspace->exportTask(), nullptr);
  EXPECT_EQ(desk.workspace->busy(), std::nullopt);
  EXPECT_EQ(desk.workspace->status(), QString());
  // Gives a late request to open the folder the chance to show up before the check.
  deliver();
  EXPECT_TRUE(desk.reveal->opened.empty());
}

TEST(WorkspaceExportTest, CancellingReportsWhatWasWrittenWithoutANotice) {
  ExportHarness desk(12);
  {
    // The pool is held: the export cannot begin before it is cancelled.
    PoolHold hold;
    desk.workspace->exportTo(desk.out, ostrel::ExportOptions{});
    desk.workspace->cancelWork();
    EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在取消导出…"));
    desk.workspace->cancelWork(); // a second call changes nothing
    EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在取消导出…"));
  }
  // Comes after the block, so the pool is no longer held while the export is awaited.
  desk.finish();
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("已取消，已导出 0 张"));
  EXPECT_EQ(desk.workspace->notice(), std::nullopt);
  EXPECT_TRUE(desk.reveal->opened.empty());
  EXPECT_TRUE(fixtures::temporaries(desk.out).empty());
}

TEST(WorkspaceExportTest, CancellingAfterFourOfTwelveKeepsTheFourAndSaysSo) {
  // The export waits at the fifth photo until the user has cancelled.
  std::promise<void> reached;
  // Two promises make a handshake: `reached` tells the test that the export stands at the fifth
  // photo, `cancelled` lets it go on. Both are declared before `desk`, so they outlive the
  // callback that refers to them.
  std::promise<void> cancelled;
  // Shared because a `std::function` needs a copyable callable, and a lambda holding a plain
  // future is not.
  std::shared_future<void> resume = cancelled.get_future().share();
  ExportHarness desk(12, [&reached, resume](int index) {
    // Indices start at 0, so 0 to 3 are written before the stop at 4. The test also keeps
    // `set_value` to one call; a second would throw.
    if (index == 4) {
      reached.set_value();
      resume.wait();
    }
  });
  desk.workspace->exportTo(desk.out, ostrel::ExportOptions{});
  // Blocks the test's thread without running its events, so the export has to reach the fifth
  // photo on another thread.
  reached.get_future().wait();
  desk.workspace->cancelWork();
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在取消导出…"));
  // Only after `cancelWork()`: released earlier, the export could write the fifth photo before it
  // saw the cancel.
  cancelled.set_value();
  desk.finish();

  EXPECT_EQ(desk.workspace->status(), QStringLiteral("已取消，已导出 4 张"));
  EXPECT_EQ(desk.workspace->notice(), std::nullopt);
  EXPECT_TRUE(desk.reveal->opened.empty());
  EXPECT_EQ(desk.workspace->busy(), std::nullopt);
  EXPECT_EQ(desk.workspace->batchProgress(), std::nullopt);
  EXPECT_EQ(desk.workspace->exportTask(), nullptr);
  EXPECT_TRUE(desk.workspace->canAct());
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(desk.out)) {
    written.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified. Comparing the whole sorted list also rules out a fifth photo
  // or a leftover temporary file.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_4.jpg"}));
}

TEST(WorkspaceExportTest, CancelWorkDuringAnExportLeavesTheLocalTaskAlone) {
  ExportHarness desk;
  // Keeps the export from ending early, so `exportTask()` is still there to be dereferenced below.
  PoolHold hold;
  desk.workspace->exportTo(desk.out, ostrel::ExportOptions{});
  auto local = std::make_shared<pelorin::TaskHandle>();
  desk.workspace->setLocalTask(local);
  desk.workspace->cancelWork();
  EXPECT_TRUE(desk.workspace->exportTask()->isCancelled());
  EXPECT_FALSE(local->isCancelled());
  // Released by hand, since `hold` would otherwise last to the end of the test, past `finish()`.
  hold.release();
  desk.finish();
  EXPECT_FALSE(local->isCancelled());
  EXPECT_EQ(desk.workspace->localTask(), local);
  desk.workspace->setLocalTask(nullptr);
}

TEST(WorkspaceExportTest, TheFolderPanelStartsTheExportAndRemembersTheDefaults) {
  ExportHarness desk;
  ostrel::ExportOptions options;
  options.format = ostrel::ExportOptions::Format::png;
  options.longEdge = 1280;

  // Only while the export sheet is shown.
  desk.workspace->chooseOutput(options);
  EXPECT_TRUE(desk.chooser->shown.empty());

  desk.workspace->export_();
  ASSERT_EQ(desk.workspace->action(), pelorin::LibraryAction::export_);
  // No answer is queued, which stands for a cancelled panel: the request is recorded, the sheet
  // stays open and nothing starts.
  desk.workspace->chooseOutput(options); // cancelled panel
  ASSERT_EQ(desk.chooser->shown.size(), 1u);
  EXPECT_EQ(desk.chooser->shown[0].title, QStringLiteral("导出 3 张照片"));
  EXPECT_EQ(desk.chooser->shown[0].prompt, QStringLiteral("导出 PNG"));
  EXPECT_TRUE(desk.chooser->shown[0].folders);
  EXPECT_FALSE(desk.chooser->shown[0].files);
  EXPECT_TRUE(desk.chooser->shown[0].createFolders);
  EXPECT_EQ(desk.workspace->action(), pelorin::LibraryAction::export_);
  EXPECT_EQ(desk.workspace->exportTask(), nullptr);

  desk.chooser->answers.push_back({desk.out});
  desk.workspace->chooseOutput(options);
  EXPECT_EQ(desk.workspace->action(), std::nullopt);
  ASSERT_TRUE(desk.workspace->exportTask());
  desk.finish();
  EXPECT_TRUE(std::filesystem::exists(desk.out / "IMG_1.png"));
  // Read back from the database rather than the workspace, so the options are known to be stored.
  const std::optional<pelorin::ExportSettings> saved =
      pelorin::ExportSettings::load(desk.h.database);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->options(), options);
}

TEST(WorkspaceExportTest, AChoiceTheBusyWorkspaceRefusesIsSaidInTheStatusLine) {
  ExportHarness desk;
  desk.workspace->export_();
  desk.chooser->answers.push_back({desk.out});
  // Set after the sheet opened, as when other work begins while the user is still choosing.
  desk.workspace->setBusy(QStringLiteral("正在扫描照片…"));
  desk.workspace->chooseOutput(ostrel::ExportOptions{});
  // The sheet closes although nothing starts, and the refused options are not stored as defaults;
  // the status line is what tells the user.
  EXPECT_EQ(desk.workspace->action(), std::nullopt);
  EXPECT_EQ(desk.workspace->exportTask(), nullptr);
  EXPECT_EQ(pelorin::ExportSettings::load(desk.h.database), std::nullopt);
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("导出未开始，请稍后再试"));
  desk.workspace->setBusy(std::nullopt);
}

} // namespace
