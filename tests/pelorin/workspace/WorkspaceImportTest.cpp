// Import commands: the open panel, the inspection of folders and Lightroom Classic catalogs as
// the local task, its cancellation, and the cancel command.

#include "fixtures/LightroomCatalogs.hpp"
#include "pelorin/workspace/ImportHarness.hpp"

#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;

// With no answer queued the chooser returns nothing, so the first call only records its request.
// An answer has to be queued before `choose`, because the panel is answered within the call and
// the notice is checked straight after it.
TEST(WorkspaceImportTest, ThePanelsAskForPhotosAndFoldersTogetherOrForOneCatalog) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  w.choose(false);
  ASSERT_EQ(desk.chooser->shown.size(), 1u);
  const pelorin::ChooserRequest& photos = desk.chooser->shown.back();
  EXPECT_EQ(photos.title, QStringLiteral("添加照片或文件夹"));
  EXPECT_EQ(photos.prompt, QStringLiteral("预检"));
  EXPECT_TRUE(photos.files && photos.folders && photos.multiple);
  EXPECT_TRUE(photos.extensions.contains(QStringLiteral("jpg")));
  EXPECT_TRUE(photos.extensions.contains(QStringLiteral("dng")));

  // A catalog panel answered with something else than a catalog.
  desk.chooser->answers.push_back({desk.h.dir.write("a.jpg", "x")});
  w.choose(true);
  const pelorin::ChooserRequest& catalog = desk.chooser->shown.back();
  EXPECT_EQ(catalog.title, QStringLiteral("从 Lightroom Classic 导入"));
  // One catalog is read at a time, so neither folders nor several files may be picked.
  EXPECT_FALSE(catalog.folders || catalog.multiple);
  EXPECT_EQ(catalog.extensions, QStringList{QStringLiteral("lrcat")});
  ASSERT_TRUE(w.notice());
  EXPECT_EQ(w.notice()->title, QStringLiteral("请选择 .lrcat 目录"));
  EXPECT_FALSE(w.localTask());
}

TEST(WorkspaceImportTest, ACatalogAmongOtherDropsIsRefusedAndAnUpperCaseOneIsReadAsACatalog) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  const std::filesystem::path photos = desk.folder("Photos", 2);
  const std::filesystem::path file = desk.h.dir.path() / "Travel.LRCAT";
  {
    fixtures::LightroomCatalog catalog(file);
    const long long root = catalog.addRoot(photos.string() + "/");
    // The empty folder name stands for the root itself, so both photos lie directly in it.
    const long long folder = catalog.addFolder(root, "");
    fixtures::LightroomImage rated;
    // The rating is written as text and must come back as the number 4, on the first photo.
    rated.rating = "4";
    catalog.addPhoto(folder, "DSC_1.jpg", rated);
    catalog.addPhoto(folder, "DSC_2.jpg");
    catalog.close();
  }

  w.inspect({photos, file}, {});
  ASSERT_TRUE(w.notice());
  EXPECT_EQ(w.notice()->title, QStringLiteral("请单独导入一个 Lightroom 目录"));
  // The mixed drop is turned down before any work starts, so there is nothing to wait for.
  EXPECT_FALSE(w.busy());
  // Cleared so that the message printed below, should no request come, belongs to the second
  // inspection.
  w.setNotice(std::nullopt);

  {
    // Holding the pool keeps the reading from finishing, so its busy text can be checked. The hold
    // must end before `settle`, which would otherwise wait for work that cannot run.
    PoolHold hold;
    w.inspect({file}, {});
    EXPECT_EQ(w.busy(), QStringLiteral("正在读取目录…"));
  }
  settle(w);
  ASSERT_TRUE(w.request()) << (w.notice() ? w.notice()->details.toStdString() : "");
  EXPECT_TRUE(w.request()->isCatalog());
  ASSERT_EQ(w.request()->batch.photos.size(), 2u);
  EXPECT_EQ(w.request()->preview.added, 2u);
  EXPECT_EQ(w.request()->batch.photos.front().rating, 4);

  // Re-inspecting with a mapping gives a new request; confirming merges the catalog's photos.
  const ostrel::Uuid first = w.request()->id;
  w.inspect(w.request()->files, w.request()->mapping);
  settle(w);
  ASSERT_TRUE(w.request());
  EXPECT_NE(w.request()->id, first);
  w.confirmImport();
  settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("新增 2 张"));
  EXPECT_EQ(desk.h.stored().size(), 2u);
}

// The file name passes as a catalog, so the failure comes from reading the contents, and the
// notice carries details.
TEST(WorkspaceImportTest, AnUnreadableCatalogEndsInANotice) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  w.inspect({desk.h.dir.write("Broken.lrcat", "not a database")}, {});
  settle(w);
  EXPECT_FALSE(w.request());
  ASSERT_TRUE(w.notice());
  EXPECT_EQ(w.notice()->title, QStringLiteral("无法导入"));
  EXPECT_FALSE(w.notice()->details.isEmpty());
}

TEST(WorkspaceImportTest, CancellingTheFirstScanEndsWithoutARequest) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  const std::filesystem::path folder = desk.folder("Card", 1);
  {
    PoolHold hold;
    w.inspect({folder}, {});
    EXPECT_EQ(w.busy(), QStringLiteral("正在扫描照片…"));
    ASSERT_TRUE(w.localTask());
    // The cancel is only a wish at this point: the scan is still held in the pool, so the
    // workspace stays busy until the scan ends.
    w.cancelWork();
    EXPECT_EQ(w.busy(), QStringLiteral("正在取消…"));
    // A second cancel while cancelling changes nothing.
    w.setBusy(QStringLiteral("正在取消… "));
    // The trailing space marks the text set by the test. A cancel that acted twice would write its
    // own text, without the space.
    w.cancelWork();
    EXPECT_EQ(w.busy(), QStringLiteral("正在取消… "));
  }
  settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("已取消扫描"));
  EXPECT_FALSE(w.request());
  EXPECT_FALSE(w.notice());
  EXPECT_FALSE(w.localTask());
}

// A job that ends may clear the local task only if the handle there is still its own. Here the
// handle is swapped during the scan, and the scan must leave the new one in place while still
// ending its busy state and setting its request.
TEST(WorkspaceImportTest, AJobClearsOnlyItsOwnHandle) {
  ImportHarness desk;
  TestWorkspace& w = desk.start();
  const std::filesystem::path folder = desk.folder("Card");
  std::shared_ptr<pelorin::TaskHandle> other = std::make_shared<pelorin::TaskHandle>();
  {
    PoolHold hold;
    w.inspect({folder}, {});
    // Another job took the local task's place meanwhile.
    w.setLocalTask(other);
  }
  // Waits on the busy text alone: `other` belongs to no running job, so waiting for the local task
  // to go away would never end.
  while (w.busy()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_EQ(w.localTask(), other);
  // An empty scan is still a request.
  ASSERT_TRUE(w.request());
  EXPECT_TRUE(w.request()->batch.photos.empty());
  // No job will clear this handle, so the test does it.
  w.setLocalTask(nullptr);
}

} // namespace
