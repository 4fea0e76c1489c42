// The browsing and hand-off commands and the photo lists derived from the selection.

#include "fixtures/Gate.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::PhotoOrder;
using pelorin::DeskPage;
using pelorin::LibraryAction;

// Keeps the order of the list, so comparing the result checks the order of the photos as well as
// which ones are there.
std::vector<std::string> paths(const std::vector<ostrel::Photo>& photos) {
  std::vector<std::string> result;
  for (const ostrel::Photo& photo : photos) {
    result.push_back(photo.path);
  }
  return result;
}

// A session store whose read the test holds and answers.
class HeldStore final : public pelorin::AccountStore {
public:
  // A read suspends here until the test opens the gate, which lets a test act while the account is
  // still busy. The stored value is only looked at after that.
  fixtures::Gate gate;
  std::optional<QByteArray> stored;

  QCoro::Task<std::optional<QByteArray>> read() override {
    co_await gate.wait();
    co_return stored;
  }
  // Writes are dropped, so a later read still answers with what the test put in.
  QCoro::Task<> write(std::optional<QByteArray>) override { co_return; }
};

// A started workspace over an account whose stored session the test holds and answers.
struct UploadHarness {
  // The answer is set before the workspace starts. Without a value the account turns out to be
  // signed out; with the session below it is signed in.
  explicit UploadHarness(std::optional<QByteArray> stored = std::nullopt) {
    h.catalog({photoAt(1, "/p/a.jpg")});
    store->stored = std::move(stored);
    workspace = h.started(&account);
  }

  // The order of the members matters. The account is built from the store, so the store comes
  // first, and the workspace comes last so that it is destroyed before the account it points to.
  Harness h;
  std::shared_ptr<HeldStore> store = std::make_shared<HeldStore>();
  pelorin::Account account{store};
  std::unique_ptr<TestWorkspace> workspace;
};

const QByteArray session(R"({"token":"t","user":{"id":"u","email":"a@b.c"}})");

TEST(WorkspaceBrowsingTest, AnOrderWithoutADirectionSortsItsNaturalWay) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  const auto workspace = h.started();
  const struct {
    PhotoOrder order;
    std::optional<bool> direction;
    bool descending;
  } cases[] = {
      {PhotoOrder::added, std::nullopt, false},
      {PhotoOrder::name, std::nullopt, false},
      {PhotoOrder::captured, std::nullopt, true},
      {PhotoOrder::rating, std::nullopt, true},
      {PhotoOrder::modified, std::nullopt, true},
      {PhotoOrder::size, std::nullopt, true},
      {PhotoOrder::name, true, true},
      {PhotoOrder::rating, false, false},
  };
  // All cases run on one workspace, so each starts from the order the previous one left. A missing
  // direction must give the natural one every time, not keep or flip the last: rating after
  // captured is descending again, while an explicit false still makes it ascending.
  for (const auto& c : cases) {
    workspace->setOrder(c.order, c.direction);
    EXPECT_EQ(workspace->selection().order, c.order);
    EXPECT_EQ(workspace->selection().descending, c.descending) << ostrel::rawValue(c.order);
  }
  // Sorted at once: name, descending.
  workspace->setOrder(PhotoOrder::name, true);
  // The numbers are catalog positions, so b at 1 comes before a at 0.
  EXPECT_EQ(workspace->selection().visible(), (std::vector<std::size_t>{1, 0}));

  // Closed gate: nothing changes.
  workspace->setShowShortcuts(true);
  // The open shortcuts sheet makes the workspace refuse the command, so the order stays at name.
  workspace->setOrder(PhotoOrder::size);
  EXPECT_EQ(workspace->selection().order, PhotoOrder::name);
}

TEST(WorkspaceBrowsingTest, SelectedPhotosAreTheVisibleOnesInGridOrder) {
  Harness h;
  ostrel::Photo a = photoAt(1, "/p/a.jpg");
  ostrel::Photo b = photoAt(2, "/p/b.jpg");
  ostrel::Photo c = photoAt(3, "/p/c.jpg");
  a.rating = 1;
  b.rating = 4;
  c.rating = 5;
  h.catalog({a, b, c});
  const auto workspace = h.started();
  // Descending names make the grid run opposite to the catalog, so a result in catalog order or
  // click order would fail.
  workspace->setOrder(PhotoOrder::name, true);
  click(*workspace, 0);
  click(*workspace, 1, true);
  click(*workspace, 2, true);
  EXPECT_EQ(paths(workspace->selectedPhotos()),
            (std::vector<std::string>{"/p/c.jpg", "/p/b.jpg", "/p/a.jpg"}));

  // A filter hides a: only the visible two, in grid order.
  workspace->libraryFilter(&ostrel::Selection::minimum).set(3);
  // With a minimum of 3, a's rating of 1 hides it, while b with 4 and c with 5 stay. The filter
  // alone narrows the result; nothing is clicked again.
  EXPECT_EQ(paths(workspace->selectedPhotos()), (std::vector<std::string>{"/p/c.jpg", "/p/b.jpg"}));

  // One selected photo: the current one.
  workspace->clearFilters();
  click(*workspace, 1);
  EXPECT_EQ(paths(workspace->selectedPhotos()), std::vector<std::string>{"/p/b.jpg"});
  workspace->setSelection(ostrel::Selection());
  EXPECT_TRUE(workspace->selectedPhotos().empty());
}

TEST(WorkspaceBrowsingTest, NeighborsComeAheadInTheDirectionOfTravelFirst) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg"), photoAt(3, "/p/c.jpg")});
  const auto workspace = h.started();
  // The steps act on a local copy. The workspace sees a move only when the copy is set, and the
  // copy carries the direction of its last step.
  ostrel::Selection moving = workspace->selection();
  moving.step(1, false);
  workspace->setSelection(moving);
  EXPECT_EQ(paths(workspace->neighbors()), (std::vector<std::string>{"/p/c.jpg", "/p/a.jpg"}));
  // From b this goes back to a, then forward to b and on to c. Only the final state is handed
  // over, with forward as its last direction.
  moving.step(-1, false);
  moving.step(1, false);
  moving.step(1, false);
  workspace->setSelection(moving);
  // On the last photo after stepping forward: only the one before it.
  EXPECT_EQ(paths(workspace->neighbors()), std::vector<std::string>{"/p/b.jpg"});
  // Stepping back from c lands on b again, but now travelling backwards, so a comes before c. The
  // first check stood on the same photo and expected the reverse.
  moving.step(-1, false);
  workspace->setSelection(moving);
  EXPECT_EQ(paths(workspace->neighbors()), (std::vector<std::string>{"/p/a.jpg", "/p/c.jpg"}));
  workspace->setSelection(ostrel::Selection());
  EXPECT_TRUE(workspace->neighbors().empty());
}

TEST(WorkspaceBrowsingTest, ParentFoldersEndAtTheVolumeRootOrTheTopLevelFolder) {
  Harness h;
  h.catalog({photoAt(1, "/home/u/Photos/2024/a.jpg"), photoAt(2, "/media/u/Disk/Shoot/b.jpg"),
             photoAt(3, "/Volumes/Card/DCIM/c.jpg"), photoAt(4, "/d.jpg"),
             photoAt(5, "/mnt/Backup/e.jpg")});
  const auto workspace = h.started();
  // Each row starts with the photo's own folder and moves outwards. Under /media the list stops at
  // /media/u/Disk, under /Volumes and /mnt one level below the mount folder, and elsewhere at the
  // top-level folder such as /home. The root itself is never listed, so a photo directly in it has
  // no folders.
  const std::vector<std::vector<std::filesystem::path>> expected = {
      {"/home/u/Photos/2024", "/home/u/Photos", "/home/u", "/home"},
      {"/media/u/Disk/Shoot", "/media/u/Disk"},
      {"/Volumes/Card/DCIM", "/Volumes/Card"},
      {},
      {"/mnt/Backup"},
  };
  for (std::size_t position = 0; position < expected.size(); ++position) {
    click(*workspace, static_cast<std::ptrdiff_t>(position));
    EXPECT_EQ(workspace->parentFolders(), expected[position]) << workspace->current()->path;
  }
  workspace->setSelection(ostrel::Selection());
  EXPECT_TRUE(workspace->parentFolders().empty());
}

TEST(WorkspaceBrowsingTest, NavigateLeavesDevelopUnlessACropIsOpen) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  const auto workspace = h.started();
  workspace->setDeveloping(true);
  // The page is already the library, yet navigating to it still has to leave develop.
  workspace->navigate(DeskPage::library);
  EXPECT_FALSE(workspace->developing());

  workspace->setDeveloping(true);
  workspace->setCropping(std::make_shared<pelorin::CropSession>(*workspace->current()));
  // An open crop does not close the workspace to commands in general, so the refusal below comes
  // from the crop itself.
  ASSERT_TRUE(workspace->canInteract());
  workspace->navigate(DeskPage::square);
  EXPECT_EQ(workspace->page(), DeskPage::library);
  EXPECT_TRUE(workspace->developing());

  workspace->setCropping(nullptr);
  // With the crop gone, an open account sheet is enough to block navigation. Once it closes, the
  // same call succeeds and leaves develop too.
  workspace->setShowAccount(true);
  workspace->navigate(DeskPage::square);
  EXPECT_EQ(workspace->page(), DeskPage::library);
  workspace->setShowAccount(false);
  workspace->navigate(DeskPage::square);
  EXPECT_EQ(workspace->page(), DeskPage::square);
  EXPECT_FALSE(workspace->developing());
}

TEST(WorkspaceBrowsingTest, ScopeAndFilterCommandsWorkWhileASheetIsOpen) {
  Harness h;
  h.catalog({photoAt(1, "/p/x/a.jpg"), photoAt(2, "/p/y/b.jpg")});
  const auto workspace = h.started();
  workspace->setAction(LibraryAction::history);
  workspace->setPage(DeskPage::timeline);
  workspace->setDeveloping(true);
  // The history sheet is open, the timeline is showing and develop is on, yet the scope applies at
  // once and brings the library back. Only b, at position 1, lies under /p/y.
  workspace->scope(ostrel::Scope::source("/p/y"));
  EXPECT_EQ(workspace->page(), DeskPage::library);
  EXPECT_FALSE(workspace->developing());
  EXPECT_EQ(workspace->selection().visible(), std::vector<std::size_t>{1});

  workspace->setOrder(PhotoOrder::name, true);
  const auto query = workspace->libraryFilter(&ostrel::Selection::query);
  // No photo matches this text, so the grid empties. Clearing the filters brings back only b,
  // because the scope is not one of them.
  query.set("zzz");
  EXPECT_EQ(query.get(), "zzz");
  EXPECT_TRUE(workspace->selection().visible().empty());
  workspace->clearFilters();
  EXPECT_EQ(workspace->selection().query, "");
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::source("/p/y"));
  EXPECT_EQ(workspace->selection().visible(), std::vector<std::size_t>{1});

  // Unlike clearFilters, showAllPhotos has to drop the scope as well as the colour, and both
  // photos return.
  workspace->libraryFilter(&ostrel::Selection::color).set(std::string("Red"));
  workspace->showAllPhotos();
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::all());
  EXPECT_FALSE(workspace->selection().color);
  EXPECT_EQ(workspace->selection().visible().size(), 2u);
}

TEST(WorkspaceBrowsingTest, SelectDuplicatesShowsEverythingAndSelectsTheGroup) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg"), photoAt(3, "/q/c.jpg")});
  const auto workspace = h.started();
  const std::vector<ostrel::Photo> photos = workspace->photos();

  workspace->scope(ostrel::Scope::source("/p"));
  workspace->setAction(LibraryAction::duplicates);
  // The ids are given with c first, and c lies outside the current scope. Everything has to be
  // shown before the group can be selected, and the current photo is then b, the earlier one in
  // the grid.
  workspace->selectDuplicates({photos[2].id, photos[1].id});
  EXPECT_FALSE(workspace->action());
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::all());
  EXPECT_EQ(workspace->selection().selected(),
            (std::unordered_set<ostrel::Uuid>{photos[1].id, photos[2].id}));
  EXPECT_EQ(workspace->current()->id, photos[1].id);

  // None of the ids is in the catalog: the sheet still closes and the filters and scope are
  // cleared; the empty rubber band leaves the selection as it was.
  workspace->scope(ostrel::Scope::source("/q"));
  workspace->libraryFilter(&ostrel::Selection::minimum).set(1);
  workspace->setAction(LibraryAction::duplicates);
  const std::unordered_set<ostrel::Uuid> before = workspace->selection().selected();
  workspace->selectDuplicates({photoAt(9, "/z.jpg").id});
  EXPECT_FALSE(workspace->action());
  EXPECT_EQ(workspace->selection().minimum, 0);
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::all());
  EXPECT_EQ(workspace->selection().selected(), before);
}

TEST(WorkspaceBrowsingTest, CopyRecipeAndExport) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg", true)});
  const auto workspace = h.started();
  workspace->copyRecipe();
  EXPECT_EQ(workspace->clipboard(), workspace->current()->recipe);
  EXPECT_EQ(workspace->status(), QStringLiteral("已复制调整"));

  workspace->export_();
  EXPECT_EQ(workspace->action(), LibraryAction::export_);

  // The export sheet is closed first, so the missing action at the end shows that export did
  // nothing without a current photo.
  workspace->setAction(std::nullopt);
  workspace->setSelection(ostrel::Selection());
  workspace->copyRecipe();
  // Copying with no current photo empties the clipboard instead of keeping the earlier recipe, and
  // the status text is the same.
  EXPECT_FALSE(workspace->clipboard());
  EXPECT_EQ(workspace->status(), QStringLiteral("已复制调整"));
  workspace->export_();
  EXPECT_FALSE(workspace->action());
}

TEST(WorkspaceBrowsingTest, UploadReadsTheStoredSessionOnceAndHandsOver) {
  for (const bool stored : {false, true}) {
    UploadHarness desk(stored ? std::optional(session) : std::nullopt);
    // The call returns while the session is still being read, since the gate is closed. Both the
    // workspace and the account report busy until it opens.
    desk.workspace->upload();
    EXPECT_EQ(desk.workspace->busy(), QStringLiteral("正在读取账号…"));
    EXPECT_TRUE(desk.account.busy());
    // While the account reads, a second upload does nothing.
    desk.workspace->upload();
    // Opening the gate finishes the read and the hand-off within this call, so the checks below
    // need no turn of the event loop. A stored session leads to the upload sheet, none to the
    // account sheet.
    desk.store->gate.open();
    EXPECT_FALSE(desk.workspace->busy());
    EXPECT_EQ(desk.workspace->action(),
              stored ? std::optional(LibraryAction::upload) : std::nullopt);
    EXPECT_EQ(desk.workspace->showAccount(), !stored);
  }
}

TEST(WorkspaceBrowsingTest, UploadHandsOverOnlyWhenTheWorkspaceStillAccepts) {
  UploadHarness desk(session);
  desk.workspace->upload();
  // A sheet that opened meanwhile suppresses the hand-off.
  desk.workspace->setShowShortcuts(true);
  // The read itself still completes and the busy text goes away; only the sheet that would have
  // followed is dropped.
  desk.store->gate.open();
  EXPECT_FALSE(desk.workspace->busy());
  EXPECT_FALSE(desk.workspace->action());
  EXPECT_FALSE(desk.workspace->showAccount());

  // Signed in now: straight to the upload sheet, but only where the workspace can act.
  desk.workspace->setShowShortcuts(false);
  // The timeline is a page where upload may not act, so the call has no effect even with the
  // session known. Back in the library, the same call opens the sheet without waiting for the
  // gate.
  desk.workspace->setPage(DeskPage::timeline);
  desk.workspace->upload();
  EXPECT_FALSE(desk.workspace->action());
  desk.workspace->setPage(DeskPage::library);
  desk.workspace->upload();
  EXPECT_EQ(desk.workspace->action(), LibraryAction::upload);
}

TEST(WorkspaceBrowsingTest, AnUploadWaitingForTheAccountOutlivesNoWorkspace) {
  UploadHarness desk;
  desk.workspace->upload();
  // The workspace goes away while its upload is suspended in the account's read. When the gate
  // opens, the continuation must not touch the destroyed workspace, while the account still
  // finishes and is no longer busy.
  desk.workspace.reset();
  desk.store->gate.open();
  EXPECT_FALSE(desk.account.busy());
}

TEST(WorkspaceBrowsingTest, DevelopLocalOpensACatalogPhotoEvenWhenFiltersHideIt) {
  Harness h;
  ostrel::Photo a = photoAt(1, "/p/a.jpg");
  ostrel::Photo b = photoAt(2, "/q/b.jpg");
  h.catalog({a, b});
  const auto workspace = h.started();
  // This scope hides b, so opening it has to widen the scope to all photos. For a, which stays
  // visible under /p, the scope is kept.
  workspace->scope(ostrel::Scope::source("/p"));
  workspace->setPage(DeskPage::timeline);

  workspace->developLocal(b.id);
  EXPECT_EQ(workspace->page(), DeskPage::library);
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::all());
  EXPECT_EQ(workspace->current()->id, b.id);
  EXPECT_TRUE(workspace->developing());

  // A visible photo: the scope stays.
  workspace->scope(ostrel::Scope::source("/p"));
  workspace->setPage(DeskPage::timeline);
  workspace->developLocal(a.id);
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::source("/p"));
  EXPECT_EQ(workspace->current()->id, a.id);
  EXPECT_TRUE(workspace->developing());

  // Unknown ids, an open crop or a closed gate: nothing.
  workspace->setDeveloping(false);
  workspace->developLocal(photoAt(9, "/z.jpg").id);
  EXPECT_FALSE(workspace->developing());
  // The pending notice closes the gate, so even a known and visible photo is not opened.
  workspace->setNotice(pelorin::Notice::make(QStringLiteral("x")));
  workspace->developLocal(a.id);
  EXPECT_FALSE(workspace->developing());
}

} // namespace
