// Reconnecting the focused photo, relinking a moved folder and removing photos with their
// offline previews, on real originals and a real catalog.

#include "pelorin/previews/LocalPreviews.hpp"
#include "pelorin/workspace/ImportHarness.hpp"

#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;

// An offline preview store whose deletion fails for one photo.
class FailingPreviews final : public pelorin::OfflinePreviewStore {
public:
  // The id that remove refuses. A test sets it once its photos exist, and photos with other ids
  // are removed normally.
  ostrel::Uuid failing;
  std::vector<ostrel::Uuid> removed;
  QCoro::Task<> save(Photo, ostrel::CancelToken) override { co_return; }
  // The body is a coroutine, so the exception is kept in the returned task and thrown where the
  // caller awaits it. The id is recorded after the check, which keeps the failing photo out of
  // removed.
  QCoro::Task<> remove(Photo photo) override {
    if (photo.id == failing) {
      throw std::filesystem::filesystem_error("cannot remove",
                                              std::make_error_code(std::errc::permission_denied));
    }
    removed.push_back(photo.id);
    co_return;
  }
};

// Two catalogued originals in "Shoot", the first focused and rated (one undo entry).
struct ReconnectHarness : ImportHarness {
  // Just a path until begin creates the folder. It can be built from h because the base class is
  // constructed before this struct's own members.
  std::filesystem::path shoot = h.dir.path() / "Shoot";
  Photo a;
  Photo b;

  // Returns a workspace whose history holds exactly one entry, so a test can tell a kept history
  // from a cleared one. The click comes before the edit so that the rating of 3 goes to the
  // focused photo.
  TestWorkspace& begin() {
    std::filesystem::create_directories(shoot);
    a = exifOriginal(shoot, 1);
    b = exifOriginal(shoot, 2);
    TestWorkspace& w = start({a, b});
    click(w, 0);
    w.edit({}, [](Photo& photo) { photo.rate(3); });
    EXPECT_EQ(w.history().past.size(), 1u);
    return w;
  }

  // Moves "Shoot" to "Moved" and starts relinking it there while Qt's thread pool is held, so
  // the test acts while the scan waits.
  std::filesystem::path moveAndRelink(TestWorkspace& w, const PoolHold&) {
    // The rename comes first, so the catalog still names files under "Shoot" that now lie in
    // "Moved". The chooser's answer is queued before relinkFolder asks for it. The PoolHold
    // parameter is not used in the body; it makes the caller show that the pool is held.
    const std::filesystem::path moved = h.dir.path() / "Moved";
    std::filesystem::rename(shoot, moved);
    chooser->answers.push_back({moved});
    w.relinkFolder(shoot);
    EXPECT_EQ(w.busy(), QStringLiteral("检查原片…"));
    EXPECT_TRUE(w.localTask());
    return moved;
  }
};

// The size of the history tells the two cases apart: 1 after choosing the same path, 0 after
// choosing another file. In the second case the id and the rating stay with the photo, while path
// and capture come from the new file.
TEST(WorkspaceRelinkTest, ReconnectingToTheSameFileKeepsTheHistoryAndAnotherFileClearsIt) {
  ReconnectHarness desk;
  TestWorkspace& w = desk.begin();
  ostrel::Uuid focused = w.current()->id;

  desk.chooser->answers.push_back({w.current()->path});
  w.reconnect();
  EXPECT_EQ(desk.chooser->shown.back().title,
            QString::fromStdString("重新关联「" +
                                   std::filesystem::path(w.current()->path).filename().string() +
                                   "」"));
  EXPECT_EQ(desk.chooser->shown.back().prompt, QStringLiteral("使用所选原片"));
  settle(w);
  EXPECT_FALSE(w.notice());
  EXPECT_EQ(w.history().past.size(), 1u);
  ASSERT_TRUE(w.current()->capture);

  const std::filesystem::path elsewhere = desk.folder("Elsewhere");
  const Photo other = exifOriginal(elsewhere, 7, "X-H2");
  // Shown under its source folder, which the new original is not in: the scope follows it to
  // its volume's root folder.
  w.scope(ostrel::Scope::source(desk.shoot.string()));
  click(w, 0);
  // Read again because the click above decides which photo is reconnected.
  focused = w.current()->id;
  desk.chooser->answers.push_back({other.path});
  w.reconnect();
  settle(w);
  EXPECT_FALSE(w.notice());
  EXPECT_EQ(w.selection().scope, ostrel::Scope::source(ostrel::StorageNode::root(other.path)));
  EXPECT_TRUE(w.history().past.empty());
  ASSERT_EQ(w.current()->id, focused);
  EXPECT_EQ(w.current()->path, other.path);
  EXPECT_EQ(w.current()->rating, 3);
  EXPECT_EQ(w.current()->capture->camera, "Fujifilm X-H2");
  // The catalog write is queued, so the queue has to run empty before the records are read back.
  w.store().drain();
  const std::vector<Photo> stored = desk.h.stored();
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                          [&](const Photo& photo) { return photo.path == other.path; }));
}

TEST(WorkspaceRelinkTest, ReconnectingToAnotherPhotosOriginalOrAnUnreadableFileChangesNothing) {
  ReconnectHarness desk;
  TestWorkspace& w = desk.begin();
  const Photo before = *w.current();
  // The focus may be on either photo, so the path already in use is taken from the one that is not
  // focused.
  const std::string taken = before.id == desk.a.id ? desk.b.path : desk.a.path;
  const std::filesystem::path text = desk.h.dir.write("notes.txt", "x");
  for (const auto& [file, message] : {std::pair{std::filesystem::path(taken), "所选原片已在图库中"},
                                      std::pair{text, "请选择可读取的照片"}}) {
    desk.chooser->answers.push_back({file});
    w.reconnect();
    ASSERT_TRUE(w.notice());
    EXPECT_EQ(w.notice()->title, QStringLiteral("无法关联"));
    EXPECT_EQ(w.notice()->details, QString::fromUtf8(message));
    EXPECT_EQ(*w.current(), before);
    EXPECT_FALSE(w.busy());
    // A notice left standing would satisfy the next round's check without a new failure, and it
    // also keeps the workspace closed to commands.
    w.setNotice(std::nullopt);
  }
}

TEST(WorkspaceRelinkTest, AFolderWhosePlanFindsNothingSaysSo) {
  ReconnectHarness desk;
  TestWorkspace& w = desk.begin();
  // The chosen folder holds no photos, so the plan comes out empty and the user is told so instead
  // of being asked to confirm.
  const std::filesystem::path elsewhere = desk.folder("Elsewhere");
  desk.chooser->answers.push_back({elsewhere});
  w.relinkFolder(desk.shoot);
  EXPECT_EQ(desk.chooser->shown.back().title, QStringLiteral("重新关联「Shoot」"));
  EXPECT_FALSE(desk.chooser->shown.back().files);
  EXPECT_TRUE(desk.chooser->shown.back().folders);
  settle(w);
  ASSERT_TRUE(w.notice());
  EXPECT_EQ(w.notice()->title, QStringLiteral("未找到需要重连的照片"));
  EXPECT_EQ(w.notice()->details, QString::fromStdString(elsewhere.string()));
  EXPECT_TRUE(desk.confirmation->asked.empty());
}

TEST(WorkspaceRelinkTest, AMovedFolderIsRelinkedAfterConfirmationUnlessThePhotosChanged) {
  ReconnectHarness desk;
  TestWorkspace& w = desk.begin();
  std::filesystem::path moved;
  // A change made while the scan ran drops the plan without a message.
  {
    // The hold ends with this block. settle has to stay outside it, because the scan cannot finish
    // while the pool is held.
    PoolHold hold;
    moved = desk.moveAndRelink(w, hold);
    Photo changed = w.photos().front();
    changed.rating = 1;
    w.apply({changed}, false, false);
  }
  settle(w);
  EXPECT_FALSE(w.notice());
  EXPECT_FALSE(w.busy());
  // The question was put once, and yet the path below still lies under "Shoot". Confirming does
  // not carry out a plan whose photos have changed since the scan began.
  EXPECT_EQ(desk.confirmation->asked.size(), 1u);
  EXPECT_EQ(w.photos().front().path,
            (desk.shoot / std::filesystem::path(w.photos().front().path).filename()).string());

  desk.chooser->answers.push_back({moved});
  w.relinkFolder(desk.shoot);
  settle(w);
  // One question from each round. The reference taken next points into this list, so nothing may
  // ask again while it is in use.
  ASSERT_EQ(desk.confirmation->asked.size(), 2u);
  const pelorin::ConfirmationRequest& question = desk.confirmation->asked.back();
  EXPECT_EQ(question.message, QStringLiteral("重新关联 2 张原片？"));
  EXPECT_EQ(question.details, QString::fromStdString(desk.shoot.string() + "\n→ " + moved.string() +
                                                     "\n沿用这些照片的评级和调整。"));
  EXPECT_EQ(question.buttons.at(0).title, QStringLiteral("重新关联"));
  EXPECT_EQ(question.buttons.at(1).title, QStringLiteral("取消"));
  EXPECT_FALSE(w.notice());
  EXPECT_EQ(w.status(), QStringLiteral("已关联 2 张"));
  // Read from the catalog, not from the workspace, to show that the new paths and the capture data
  // were stored.
  for (const Photo& photo : desk.h.stored()) {
    EXPECT_EQ(std::filesystem::path(photo.path).parent_path(), moved);
    EXPECT_TRUE(photo.capture);
  }
}

TEST(WorkspaceRelinkTest, CancellingTheRelinkScanSaysCancelledWithoutANotice) {
  ReconnectHarness desk;
  TestWorkspace& w = desk.begin();
  {
    // With the pool held the scan cannot end, which leaves the text of a cancellation in progress
    // to be seen. The final status is checked after the block has released the pool.
    PoolHold hold;
    desk.moveAndRelink(w, hold);
    w.cancelWork();
    EXPECT_EQ(w.busy(), QStringLiteral("正在取消…"));
  }
  settle(w);
  EXPECT_EQ(w.status(), QStringLiteral("已取消"));
  EXPECT_FALSE(w.notice());
  EXPECT_TRUE(desk.confirmation->asked.empty());
}

TEST(WorkspaceRelinkTest, RemovingTellsWhenAnOfflinePreviewStays) {
  ImportHarness desk;
  // The test keeps its own pointer to the store, to choose the failing photo and to read removed
  // afterwards.
  auto previews = std::make_shared<FailingPreviews>();
  desk.previews = previews;
  const Photo a = photoAt(1, "/p/a.jpg");
  const Photo b = photoAt(2, "/p/b.jpg");
  const Photo c = photoAt(3, "/p/c.jpg");
  TestWorkspace& w = desk.start({a, b, c});
  previews->failing = a.id;
  click(w, 0);
  click(w, 1, true);
  // A copy, taken before the removal changes the selection.
  const std::unordered_set<ostrel::Uuid> selected = w.selection().selected();
  fixtures::await(w.removeSelected());
  // The braces around one vector copy it; they do not make a vector of vectors.
  EXPECT_EQ(w.photos(), (std::vector{desk.h.stored()}));
  // Three photos less the two selected: a leaves the catalog although its preview could not be
  // deleted.
  EXPECT_EQ(desk.h.stored().size(), 1u);
  EXPECT_EQ(w.status(), QStringLiteral("部分离线预览未能清除"));
  // The other removed photo's preview went all the same.
  ASSERT_EQ(previews->removed.size(), 1u);
  EXPECT_TRUE(selected.contains(previews->removed.front()));
  EXPECT_NE(previews->removed.front(), a.id);
}

TEST(WorkspaceRelinkTest, TheOfflinePreviewStoreDeletesThePhotosFolderOnly) {
  fixtures::TempDir dir;
  pelorin::LocalPreviews store(dir.path() / "Offline");
  const Photo a = photoAt(1, "/p/a.jpg");
  const Photo b = photoAt(2, "/p/b.jpg");
  // The store is expected to keep one folder per photo, named by the text of its id. The second
  // photo gets a folder too, so that deleting too much would show.
  std::filesystem::create_directories(dir.path() / "Offline" / a.id.text());
  dir.write("Offline/" + a.id.text() + "/preview.jpg", "x");
  dir.write("Offline/" + b.id.text() + "/preview.jpg", "y");
  fixtures::await(store.remove(a));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Offline" / a.id.text()));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Offline" / b.id.text()));
  // Nothing to delete is no failure.
  fixtures::await(store.remove(a));
}

} // namespace
