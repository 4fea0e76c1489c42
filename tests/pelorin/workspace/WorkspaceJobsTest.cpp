/*
 * Runs the workspace's long jobs over a selection of photos (preparing and clearing offline
 * previews, archiving originals) and checks the busy text, the progress, the closing status and
 * the notice that lists failures. `JobHarness` catalogues real JPEGs, hands a chooser and a
 * preview store to the workspace as it is built, starts it and selects everything, since a job
 * takes its photos from the selection. Tests on real previews or archives let a job run out
 * through `finish`. Tests on `GatedPreviews` halt it inside a chosen photo, so that a cancel or a
 * second command arrives at a known point.
 */
#include "fixtures/Gate.hpp"
#include "ostrel/base/Files.hpp"
#include "pelorin/previews/LocalPreviews.hpp"
#include "pelorin/workspace/ImportHarness.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"

#include <deque>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;

// Wraps the handle's wait in a task that `fixtures::await` can run. The handle is taken by value,
// so the coroutine keeps it alive even when the workspace drops its own at the end of the job.
QCoro::Task<> finishing(std::shared_ptr<pelorin::TaskHandle> task) {
  co_await task->finished();
}

// An offline preview store whose every save waits at a gate of its own until the test opens it.
class GatedPreviews final : public pelorin::OfflinePreviewStore {
public:
  // A deque, because adding at its end leaves references to earlier gates valid while a save is
  // suspended on one. Its size also tells how many saves have begun.
  std::deque<fixtures::Gate> gates;
  int saved = 0;

  QCoro::Task<> save(Photo, ostrel::CancelToken cancel) override {
    fixtures::Gate& gate = gates.emplace_back();
    co_await gate.wait();
    // Checked after the gate, so a cancel made while the save waits stops it here and `saved` does
    // not count it.
    cancel.check();
    ++saved;
  }
  QCoro::Task<> remove(Photo) override { co_return; }
};

// Catalogued originals "IMG_1.jpg" … in "Shoot", all selected, with a store of the test's.
struct JobHarness {
  Harness h;
  std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
  std::vector<Photo> photos;
  std::unique_ptr<TestWorkspace> workspace;

  JobHarness(int count, std::shared_ptr<pelorin::OfflinePreviewStore> previews) {
    std::filesystem::create_directories(h.dir / "Shoot");
    photos = jpegOriginals(h.dir / "Shoot", count);
    h.catalog(photos);
    // The services are given at construction, so the test's chooser and store have to be in place
    // before the workspace is made; `Harness::started` would leave no room for that.
    pelorin::WorkspaceServices services = h.services();
    services.chooser = chooser;
    services.offlinePreviews = std::move(previews);
    workspace = std::make_unique<TestWorkspace>(h.database, nullptr, true, services);
    fixtures::await(workspace->start());
    ostrel::Selection all = workspace->selection();
    all.selectAll();
    workspace->setSelection(std::move(all));
  }

  // Runs the current job to its end, then delivers the queued signals so that status and notice
  // can be read.
  void finish() {
    // A job whose every step was ready at once has ended already.
    if (const std::shared_ptr<pelorin::TaskHandle> task = workspace->localTask()) {
      fixtures::await(finishing(task));
    }
    deliver();
  }
};

TEST(WorkspaceJobsTest, PreparingListsOfflineOriginalsAndSkipsCurrentPreviews) {
  fixtures::TempDir offline;
  auto store = std::make_shared<pelorin::LocalPreviews>(offline / "Offline");
  JobHarness desk(3, store);
  // Removed after cataloguing, so the record stays while its original is gone.
  std::filesystem::remove(desk.photos[1].path);

  desk.workspace->performLocal(pelorin::LocalJob::prepare());
  // The text counts the photo being worked on, from 1, while the progress counts those finished:
  // at the start "1 / 3" goes with 0 of 3.
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("生成离线预览 · 1 / 3"));
  EXPECT_EQ(desk.workspace->batchProgress(), (pelorin::BatchProgress{0, 3}));
  desk.finish();
  // One failure does not stop the batch: photo 2 fails, photo 3 is still done, and the notice
  // carries the failure while the status counts the two successes.
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("生成离线预览 · 2 张完成"));
  ASSERT_TRUE(desk.workspace->notice());
  EXPECT_EQ(desk.workspace->notice()->title, QStringLiteral("生成离线预览 · 1 张失败"));
  EXPECT_EQ(desk.workspace->notice()->details, QStringLiteral("IMG_2.jpg · 原片离线或无法读取"));
  EXPECT_EQ(desk.workspace->busy(), std::nullopt);
  EXPECT_EQ(desk.workspace->batchProgress(), std::nullopt);
  EXPECT_EQ(desk.workspace->localTask(), nullptr);
  const std::filesystem::path first = store->url(desk.photos[0]);
  ASSERT_TRUE(std::filesystem::exists(first));

  // Preparing again finds the current previews and writes nothing.
  const auto written = std::filesystem::last_write_time(first);
  desk.workspace->setNotice(std::nullopt);
  desk.workspace->performLocal(pelorin::LocalJob::prepare());
  desk.finish();
  // An unchanged write time shows that the preview was not rewritten, though the skipped photos
  // still count as done.
  EXPECT_EQ(std::filesystem::last_write_time(first), written);
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("生成离线预览 · 2 张完成"));

  // Clearing succeeds also for the photo that never had a preview.
  desk.workspace->setNotice(std::nullopt);
  // The notice of the last run was cleared first, or the check that clearing raises none would
  // find the old one.
  desk.workspace->performLocal(pelorin::LocalJob::clear());
  desk.finish();
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("清除离线预览 · 3 张完成"));
  EXPECT_EQ(desk.workspace->notice(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(first.parent_path()));
}

// Each photo meets a different end: the first finds its name taken in the target, the second is
// copied, the third has lost its original. An answer is queued only for the second `archive` call,
// so the first one stops at the panel.
TEST(WorkspaceJobsTest, ArchivingRefusesNameClashesAndOfflineOriginals) {
  fixtures::TempDir offline;
  JobHarness desk(3, std::make_shared<pelorin::LocalPreviews>(offline / "Offline"));
  const std::filesystem::path target = desk.h.dir / "Archive";
  std::filesystem::create_directories(target);
  ostrel::Files::writeAtomically(target / "IMG_1.jpg", "already here");
  std::filesystem::remove(desk.photos[2].path);

  desk.workspace->archive(); // the panel is cancelled
  ASSERT_EQ(desk.chooser->shown.size(), 1u);
  EXPECT_EQ(desk.chooser->shown[0].title, QStringLiteral("归档 3 张原片"));
  EXPECT_EQ(desk.chooser->shown[0].prompt, QStringLiteral("复制并校验"));
  EXPECT_TRUE(desk.chooser->shown[0].folders);
  EXPECT_FALSE(desk.chooser->shown[0].files);
  EXPECT_EQ(desk.workspace->localTask(), nullptr);

  desk.chooser->answers.push_back({target});
  desk.workspace->archive();
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("校验归档 · 1 / 3"));
  desk.finish();
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("校验归档 · 1 张完成"));
  ASSERT_TRUE(desk.workspace->notice());
  EXPECT_EQ(desk.workspace->notice()->title, QStringLiteral("校验归档 · 2 张失败"));
  // One line for each failure, in the order of the photos. For the clash only the file name is
  // checked, not the wording of the reason.
  const QStringList lines = desk.workspace->notice()->details.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("IMG_1.jpg · "))) << lines[0].toStdString();
  EXPECT_EQ(lines[1], QStringLiteral("IMG_3.jpg · 原片离线或无法读取"));
  // The file already in the target keeps its contents. The number is the most bytes to read; the
  // copy below is compared byte for byte with its original under a limit of 1 MiB.
  EXPECT_EQ(ostrel::Files::readBounded(target / "IMG_1.jpg", 100), "already here");
  EXPECT_EQ(ostrel::Files::readBounded(target / "IMG_2.jpg", 1 << 20),
            ostrel::Files::readBounded(desk.photos[1].path, 1 << 20));
  // The catalog still points at the originals.
  EXPECT_EQ(desk.h.stored()[1].path, desk.photos[1].path);
}

TEST(WorkspaceJobsTest, CancellingDuringTheFourthPhotoCountsTheThreeDone) {
  auto store = std::make_shared<GatedPreviews>();
  JobHarness desk(10, store);
  desk.workspace->performLocal(pelorin::LocalJob::prepare());
  for (int i = 0; i < 3; ++i) {
    // Opening a gate must carry the job on to its next save within the call, because gate i + 1
    // exists only once that save has begun. After three openings the fourth save is waiting: three
    // done, "4 / 10" on show.
    store->gates[static_cast<std::size_t>(i)].open();
  }
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("生成离线预览 · 4 / 10"));
  EXPECT_EQ(desk.workspace->batchProgress(), (pelorin::BatchProgress{3, 10}));
  // No second job while one runs.
  desk.workspace->performLocal(pelorin::LocalJob::clear());
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("生成离线预览 · 4 / 10"));

  desk.workspace->cancelWork();
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在取消…"));
  desk.workspace->cancelWork();
  EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在取消…"));
  // The fourth save is still suspended and learns of the cancel only when its gate opens. It then
  // counts neither as done nor as failed, so the status says 3 and no notice appears.
  store->gates[3].open();
  deliver();
  EXPECT_EQ(store->gates.size(), 4u); // the fifth photo never started
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("已取消，生成离线预览 · 3 张完成"));
  EXPECT_EQ(desk.workspace->notice(), std::nullopt);
  EXPECT_EQ(desk.workspace->localTask(), nullptr);
  EXPECT_EQ(desk.workspace->busy(), std::nullopt);
}

TEST(WorkspaceJobsTest, CancellingBeforeTheFirstPhotoReportsNoneDone) {
  auto store = std::make_shared<GatedPreviews>();
  JobHarness desk(2, store);
  desk.workspace->performLocal(pelorin::LocalJob::prepare());
  // The first save is already waiting at its gate, so the cancel falls inside photo 1, before
  // anything is finished.
  desk.workspace->cancelWork();
  store->gates[0].open();
  deliver();
  EXPECT_EQ(store->saved, 0);
  EXPECT_EQ(desk.workspace->status(), QStringLiteral("已取消，生成离线预览 · 0 张完成"));
  EXPECT_EQ(desk.workspace->notice(), std::nullopt);
}

TEST(WorkspaceJobsTest, NothingStartsWithoutASelectionOrWhileBusy) {
  auto store = std::make_shared<GatedPreviews>();
  JobHarness desk(2, store);
  // The busy text is set by hand, with no job behind it. It alone must hold back both commands,
  // and the archive must not even show its panel.
  desk.workspace->setBusy(QStringLiteral("正在扫描照片…"));
  desk.workspace->performLocal(pelorin::LocalJob::prepare());
  desk.workspace->archive();
  EXPECT_EQ(desk.workspace->localTask(), nullptr);
  EXPECT_TRUE(desk.chooser->shown.empty());
  // Lifted so that the second half depends on the empty selection alone.
  desk.workspace->setBusy(std::nullopt);

  // The query matches no photo, so the earlier "select all" has nothing left to act on.
  desk.workspace->libraryFilter(&ostrel::Selection::query).set("no such photo");
  desk.workspace->performLocal(pelorin::LocalJob::prepare());
  EXPECT_EQ(desk.workspace->localTask(), nullptr);
  // No save began in either half of the test.
  EXPECT_TRUE(store->gates.empty());
}

} // namespace
