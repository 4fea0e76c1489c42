// Start, reload and shutdown of the workspace, on real catalog files.

#include "ostrel/base/Files.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QMetaObject>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using pelorin::Workspace;

std::string readFile(const std::filesystem::path& path) {
  // Reads at most 1 << 20 bytes, which is 1 MiB.
  return ostrel::Files::readBounded(path, 1 << 20);
}

void writePreferences(const Harness& h, const std::string& json) {
  ostrel::Files::writeAtomically(h.preferencesFile(), json);
}

// A real original in the test folder, recorded with its current stamp.
ostrel::Photo original(const Harness& h, int index, const std::string& name) {
  // The file is written before the Photo is made from its path, so that there is something on disk
  // to stamp. The id is then replaced by the sample id for this index, which gives tests a known
  // id.
  const std::filesystem::path path = h.dir.write(name, "original " + std::to_string(index));
  ostrel::Photo photo(path);
  photo.id = fixtures::samplePhoto(index).id;
  return photo;
}

// The stored values all differ from the defaults, so a preference that start ignored would fail a
// check. The photos are spread over two volumes and share one collection name, which exercises the
// lists made from the catalog.
TEST(WorkspaceStartTest, StartAppliesThePreferencesLoadsTheCatalogAndReturnsToThePhoto) {
  Harness h;
  ostrel::Photo a = photoAt(1, "/home/u/Photos/a.jpg");
  a.collections = {"旅行", "Family"};
  ostrel::Photo b = photoAt(2, "/home/u/Photos/b.jpg");
  b.collections = {"旅行"};
  ostrel::Photo c = photoAt(3, "/media/u/Disk/c.jpg");
  h.catalog({a, b, c});
  writePreferences(h, R"({"size":50,"sidebar":false,"order":"文件名","descending":true,)"
                      R"("rememberFocus":true,"focus":")" +
                          b.id.text() + R"(","revealExportFolder":false,"backupDate":12.5})");

  const auto workspace = h.workspace();
  // Taken before start, so that loading cannot finish before the busy text and the closed gate
  // have been checked. It is released before the await, which would otherwise wait without end.
  PoolHold hold;
  auto starting = workspace->start();
  // The busy text is up before start first waits.
  EXPECT_EQ(workspace->busy(), QStringLiteral("打开图库…"));
  EXPECT_FALSE(workspace->canInteract());
  hold.release();
  fixtures::await(std::move(starting));

  EXPECT_TRUE(workspace->loaded());
  EXPECT_TRUE(workspace->preferencesReady());
  EXPECT_FALSE(workspace->busy());
  EXPECT_FALSE(workspace->notice());
  // The stored 50 lies below the smallest size and is raised to 116. The largest is 310, as the
  // next test shows with 500.
  EXPECT_EQ(workspace->size(), 116);
  EXPECT_FALSE(workspace->showSidebar());
  EXPECT_FALSE(workspace->revealExportFolder());
  EXPECT_EQ(workspace->backupDate(), ostrel::Date{12.5});
  EXPECT_EQ(workspace->selection().order, ostrel::PhotoOrder::name);
  EXPECT_TRUE(workspace->selection().descending);
  EXPECT_EQ(workspace->photos(), (std::vector{a, b, c}));
  // indices maps an id to its position in photos; c is the third photo, so its position is 2. This
  // position does not depend on the display order.
  EXPECT_EQ(workspace->indices().at(c.id), 2u);
  // The collections of all photos without duplicates: "旅行" is on two photos and is listed once.
  // The list is sorted, not kept in the order in which the names were met.
  EXPECT_EQ(workspace->collections(), (std::vector<std::string>{"Family", "旅行"}));
  // The two photos under /home belong to the root volume and share one entry; the one under
  // /media/u/Disk brings the second.
  ASSERT_EQ(workspace->storage().size(), 2u);
  EXPECT_EQ(workspace->storage()[0].id, "/");
  EXPECT_EQ(workspace->storage()[1].id, "/media/u/Disk");
  // Name order, descending: c, b, a; the remembered photo has the focus.
  EXPECT_EQ(workspace->selection().visible(), (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_EQ(workspace->current()->id, b.id);
  EXPECT_EQ(workspace->selection().selected().size(), 1u);
  // Applying what was read wrote nothing back.
  h.clock->advance(1s);
  workspace->store().drain();
  EXPECT_NE(readFile(h.preferencesFile()).find("\"size\":50"), std::string::npos);
}

TEST(WorkspaceStartTest, WithoutAUsableFileStartUsesTheDefaults) {
  // Three unusable cases: no file, a file with nearly all keys left out, and a file with an
  // unknown order. The last two hold a size of 500, so a result of 176 shows that one bad part
  // rejects the whole file and no single value is taken from it.
  for (const std::string& file : {std::string(), std::string(R"({"size":500})"),
                                  std::string(R"({"size":500,"sidebar":true,"order":"x",)"
                                              R"("descending":true,"rememberFocus":true,)"
                                              R"("revealExportFolder":true})")}) {
    Harness h;
    h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
    if (!file.empty()) {
      writePreferences(h, file);
    }
    const auto workspace = h.started();
    EXPECT_EQ(workspace->size(), 176) << file;
    EXPECT_EQ(workspace->selection().order, ostrel::PhotoOrder::added);
    EXPECT_FALSE(workspace->selection().descending);
    EXPECT_FALSE(workspace->notice());
  }
  // The counterpart: the same size of 500 in a complete file with a known order is accepted and
  // lowered to 310. The size was therefore not what made the files above unusable.
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  writePreferences(h, R"({"size":500,"sidebar":true,"order":"星级","descending":false,)"
                      R"("rememberFocus":true,"revealExportFolder":true})");
  EXPECT_EQ(h.started()->size(), 310);
}

TEST(WorkspaceStartTest, ARememberedPhotoThatIsGoneSelectsNothingAndSaysNothing) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  // The file itself is valid, but its focus is the id of photo 9, which the catalog does not hold.
  // The focus then falls on the first photo shown.
  writePreferences(h, R"({"size":176,"sidebar":true,"order":"导入顺序","descending":false,)"
                      R"("rememberFocus":true,"focus":")" +
                          photoAt(9, "/p/z.jpg").id.text() + R"(","revealExportFolder":true})");
  const auto workspace = h.started();
  EXPECT_EQ(workspace->current()->path, "/p/a.jpg");
  EXPECT_FALSE(workspace->notice());
  EXPECT_FALSE(workspace->status().size());
}

TEST(WorkspaceStartTest, ASecondStartReadsAndWritesNothing) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  const auto workspace = h.workspace();
  // Keeps the first start unfinished while the second is made. Without it the two calls could run
  // one after the other and the early return would not be tested.
  PoolHold hold;
  auto first = workspace->start();
  // A start made while the first is loading returns at once.
  auto second = workspace->start();
  EXPECT_TRUE(second.isReady());
  EXPECT_FALSE(first.isReady());
  hold.release();
  fixtures::await(std::move(first));
  click(*workspace, 1);
  // A size that differs from both the default and the one put in the file later, so the check at
  // the end can tell which of the three is in force.
  workspace->setSize(250);

  const std::string changed = R"({"size":120,"sidebar":false,"order":"星级","descending":true,)"
                              R"("rememberFocus":false,"revealExportFolder":false})";
  // Lets the write for the new size reach the disk before the file is replaced. Left pending, it
  // would overwrite the replacement later and look like a write made by the second start.
  h.clock->advance(1s);
  workspace->store().drain();
  writePreferences(h, changed);
  fixtures::await(workspace->start());
  // Gives a write the time it would need, so that finding the file unchanged below means none was
  // made.
  h.clock->advance(1s);
  workspace->store().drain();

  EXPECT_EQ(workspace->size(), 250);
  EXPECT_TRUE(workspace->showSidebar());
  EXPECT_EQ(workspace->current()->path, "/p/b.jpg");
  EXPECT_EQ(readFile(h.preferencesFile()), changed);
}

TEST(WorkspaceStartTest, ABrowsingChangeMadeWhileTheCatalogLoadsIsWhatTheGridShows) {
  Harness h;
  ostrel::Photo a = photoAt(1, "/p/a.jpg");
  a.rating = 1;
  ostrel::Photo b = photoAt(2, "/p/b.jpg");
  b.rating = 4;
  ostrel::Photo c = photoAt(3, "/p/c.jpg");
  c.rating = 5;
  h.catalog({a, b, c});
  const auto workspace = h.workspace();
  PoolHold hold;
  auto starting = workspace->start();
  // The catalog has been read; the lists made from it wait for the held pool.
  workspace->store().drain();
  deliver();
  // The selection is copied, changed and assigned as a whole. With ratings 1, 4 and 5, the minimum
  // of 4 keeps b and c, and descending name order puts c first.
  ostrel::Selection rated = workspace->selection();
  rated.minimum = 4;
  rated.order = ostrel::PhotoOrder::name;
  rated.descending = true;
  workspace->setSelection(std::move(rated));
  hold.release();
  fixtures::await(std::move(starting));

  std::vector<std::string> shown;
  for (const std::size_t index : workspace->selection().visible()) {
    shown.push_back(workspace->photos()[index].path);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"/p/c.jpg", "/p/b.jpg"}));
  // The focus goes to the first photo of the new list, not to a.jpg, which the filter hides.
  EXPECT_EQ(workspace->current()->path, "/p/c.jpg");
}

// The paths of the shown photos in display order.
std::vector<std::string> shownPaths(const Workspace& workspace) {
  // visible holds positions in photos, not photos, so each one is looked up there.
  std::vector<std::string> shown;
  for (const std::size_t index : workspace.selection().visible()) {
    shown.push_back(workspace.photos()[index].path);
  }
  return shown;
}

// A large catalog's first screen is shown from the records at one end of the catalog while the
// rest is read, with the commands closed; the whole catalog then brings its own order, counts,
// lists and the remembered photo, as a start without a first screen does. A remembered photo
// outside the first records shows no first screen.
TEST(WorkspaceStartTest, TheFirstScreenShowsWhileTheCatalogLoadsAndTheWholeCatalogFollows) {
  struct Case {
    bool descending;
    int focus; // the remembered photo
    // Whether the remembered photo lies within the first four records read, so that a first screen
    // is expected.
    bool early;
  };
  // With four records read, the ascending cases start with photos 0 to 3 and the descending one
  // with 9 to 6. Focus 2 and focus 8 are therefore inside in the first two cases, while focus 8 in
  // ascending order is outside.
  for (const Case& test : {Case{false, 2, true}, Case{true, 8, true}, Case{false, 8, false}}) {
    SCOPED_TRACE(test.descending ? "descending" : "ascending");
    Harness h;
    std::vector<ostrel::Photo> photos;
    // The folder number is i % 3, so sorting by path would give img0, img3, img6 and so on. A
    // first screen in path order instead of catalog order would be noticed.
    for (int i = 0; i < 10; ++i) {
      photos.push_back(
          photoAt(i, "/p/" + std::to_string(i % 3) + "/img" + std::to_string(i) + ".jpg"));
    }
    // Only the last record has a collection. An ascending first screen of four records cannot know
    // it, so the list checked at the end has to come from the whole catalog.
    photos[9].collections = {"Late"};
    h.catalog(photos);
    pelorin::DeskPreferences stored;
    stored.descending = test.descending;
    stored.focus = photos[static_cast<std::size_t>(test.focus)].id;
    writePreferences(h, ostrel::toJson(stored));
    std::vector<std::string> whole;
    for (const auto& photo : photos) {
      whole.push_back(photo.path);
    }
    if (test.descending) {
      std::reverse(whole.begin(), whole.end());
    }

    // The prefetch is requested while the test still owns the writer; ownership then passes to the
    // workspace. The count is cut to 4 because a catalog of ten photos has to be larger than its
    // first screen.
    auto store = std::make_unique<pelorin::CatalogWriter>(h.database, true);
    std::optional<pelorin::CatalogWriter::FirstRows> first =
        pelorin::CatalogWriter::firstScreen(stored);
    ASSERT_TRUE(first);
    first->count = 4;
    store->prefetch(first);
    TestWorkspace workspace(std::move(store), nullptr, h.services());
    PoolHold hold;
    auto starting = workspace.start();
    // Both reads are done; the whole catalog's lists wait for the held pool.
    workspace.store().drain();
    deliver();
    deliver();
    EXPECT_FALSE(workspace.loaded());
    EXPECT_EQ(workspace.busy(), QStringLiteral("打开图库…"));
    // The photos may be on screen already, but commands stay closed until the whole catalog is
    // loaded.
    EXPECT_FALSE(workspace.canAct());
    if (test.early) {
      // whole was reversed for the descending case, so its first four entries are the expected
      // screen in both directions.
      EXPECT_EQ(shownPaths(workspace), std::vector(whole.begin(), whole.begin() + 4));
      EXPECT_EQ(workspace.current()->id, stored.focus);
    } else {
      EXPECT_TRUE(workspace.photos().empty());
    }
    hold.release();
    fixtures::await(std::move(starting));

    EXPECT_TRUE(workspace.loaded());
    EXPECT_FALSE(workspace.busy());
    // photos keeps the catalog order even when the display is descending; the direction shows only
    // in the list of visible positions.
    EXPECT_EQ(workspace.photos(), photos);
    EXPECT_EQ(shownPaths(workspace), whole);
    EXPECT_EQ(workspace.current()->id, stored.focus);
    EXPECT_EQ(workspace.selection().selected().size(), 1u);
    EXPECT_EQ(workspace.indices().at(photos[9].id), 9u);
    EXPECT_EQ(workspace.collections(), (std::vector<std::string>{"Late"}));
    EXPECT_EQ(workspace.storage().size(), 1u);
  }
}

// A catalog whose whole read fails leaves no first screen standing for it.
TEST(WorkspaceStartTest, AFirstScreenOfACatalogThatCannotBeReadIsTakenDown) {
  Harness h;
  std::vector<ostrel::Photo> photos;
  for (int i = 0; i < 6; ++i) {
    photos.push_back(photoAt(i, "/p/img" + std::to_string(i) + ".jpg"));
  }
  h.catalog(photos);
  // Makes the sixth record unreadable as a photo. It lies outside the two records of the first
  // screen, so that screen can be read while the whole catalog cannot.
  ostrel::Database(h.database, false)
      .execute("UPDATE photos SET data='[]' WHERE id=?", {photos[5].id.text()});

  auto store = std::make_unique<pelorin::CatalogWriter>(h.database, true);
  store->prefetch(pelorin::CatalogWriter::FirstRows{.count = 2, .fromEnd = false});
  TestWorkspace workspace(std::move(store), nullptr, h.services());
  // No pool is held here, because the test looks at the end state and not at the screen in
  // between.
  fixtures::await(workspace.start());
  EXPECT_FALSE(workspace.loaded());
  EXPECT_TRUE(workspace.photos().empty());
  EXPECT_TRUE(workspace.selection().visible().empty());
  ASSERT_TRUE(workspace.notice());
  EXPECT_EQ(workspace.notice()->title, QStringLiteral("图库无法更新"));
}

TEST(WorkspaceStartTest, ASecondWorkspaceOnTheSameCatalogWaitsForTheFirstToGo) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  // The first workspace stays alive and keeps the catalog to itself, so the start of the second
  // fails with a notice instead of waiting.
  auto first = h.started();
  const auto second = h.started();

  EXPECT_FALSE(second->loaded());
  EXPECT_FALSE(second->preferencesReady());
  EXPECT_FALSE(second->busy());
  ASSERT_TRUE(second->notice());
  EXPECT_EQ(second->notice()->title, QStringLiteral("图库无法更新"));
  EXPECT_EQ(second->notice()->details, QStringLiteral("图库正在使用，请先关闭另一个 Pelorin 窗口"));
  // Its preferences are not written: the first window owns the catalog's desk.
  second->setSize(300);
  h.clock->advance(1s);
  second->store().drain();
  EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));

  // Destroying the first workspace frees the catalog. A start that failed can be repeated, unlike
  // one that succeeded, which makes later calls do nothing.
  first.reset();
  second->setNotice(std::nullopt);
  fixtures::await(second->start());
  EXPECT_TRUE(second->loaded());
  EXPECT_TRUE(second->preferencesReady());
  EXPECT_EQ(second->photos().size(), 1u);
}

TEST(WorkspaceStartTest, TheBusyTextOfAReloadNamesItsWeightiestPart) {
  Harness h;
  const ostrel::Photo a = original(h, 1, "a.jpg");
  const ostrel::Photo b = original(h, 2, "b.jpg");
  h.catalog({a});
  const auto workspace = h.started();
  // The text follows a fixed order of weight: removing comes before relinking, relinking before
  // importing, and a plain load has the text of opening the library. The last row shows that
  // removing wins without an import too.
  const struct {
    bool merge, relink, remove;
    const char* busy;
  } cases[] = {
      {true, true, true, "移除中…"},     {true, true, false, "正在关联…"},
      {true, false, false, "正在入库…"}, {false, false, false, "打开图库…"},
      {false, true, true, "移除中…"},
  };
  for (const auto& c : cases) {
    // The text is gone once the reload ends, so the pool is held until it has been read.
    PoolHold hold;
    auto reloading =
        workspace->reload(c.merge ? std::vector{b} : std::vector<ostrel::Photo>{},
                          c.relink ? std::vector{a} : std::vector<ostrel::Photo>{},
                          c.remove ? std::unordered_set{b.id} : std::unordered_set<ostrel::Uuid>{});
    EXPECT_EQ(workspace->busy(), QString::fromUtf8(c.busy));
    hold.release();
    fixtures::await(std::move(reloading));
    EXPECT_FALSE(workspace->busy());
    EXPECT_FALSE(workspace->notice());
  }
}

TEST(WorkspaceStartTest, EverySuccessfulReloadEmptiesTheHistoryAndReportsItsCount) {
  Harness h;
  const ostrel::Photo a = original(h, 1, "a.jpg");
  const ostrel::Photo b = original(h, 2, "b.jpg");
  const ostrel::Photo c = original(h, 3, "c.jpg");
  h.catalog({a, b});
  const auto workspace = h.started();
  // A history with one past entry. It is assigned again before a reload that has to empty it,
  // since an already empty history would prove nothing.
  const pelorin::EditHistory used{{{{a}, {a}, false, "选片标记"}}, {}, std::nullopt};

  workspace->setHistory(used);
  // A reload that adds, relinks and removes nothing has no count to report and leaves the status
  // empty.
  workspace->reloadNow({}, {}, {});
  EXPECT_TRUE(workspace->history().past.empty());
  EXPECT_EQ(workspace->status(), QString());

  workspace->setHistory(used);
  workspace->reloadNow({}, {}, {a.id, b.id});
  EXPECT_TRUE(workspace->history().past.empty());
  EXPECT_EQ(workspace->status(), QStringLiteral("已移除 2 张"));
  EXPECT_TRUE(workspace->photos().empty());

  // a was removed just before, so it counts as new again together with c, which makes 2.
  workspace->reloadNow({a, c}, {}, {});
  EXPECT_EQ(workspace->status(), QStringLiteral("新增 2 张"));
  // Importing only what is catalogued already adds nothing, and says so.
  workspace->reloadNow({c}, {}, {});
  EXPECT_EQ(workspace->status(), QStringLiteral("新增 0 张"));

  // The copy keeps its id while reconnect gives it the new file. The id is what ties it to the
  // record in the catalog.
  ostrel::Photo moved = c;
  moved.reconnect(h.dir.write("moved/c.jpg", "moved original"));
  workspace->reloadNow({}, {moved}, {});
  EXPECT_EQ(workspace->status(), QStringLiteral("已关联 1 张"));
  EXPECT_EQ(workspace->photos()[workspace->indices().at(c.id)].path, moved.path);
  // After the import the catalog holds a and then c, so c is the second record.
  EXPECT_EQ(h.stored()[1].path, moved.path);
}

TEST(WorkspaceStartTest, AnImportShowsTheWholeCatalogInTheKeptOrderWithTheFirstImportFocused) {
  Harness h;
  h.catalog({photoAt(1, "/p/b.jpg"), photoAt(2, "/q/a.jpg")});
  const auto workspace = h.started();
  // Four settings are made before the import. The order survives it; the scope, the minimum rating
  // and the develop view are reset, since any of them could keep the new photos from being seen.
  workspace->setOrder(ostrel::PhotoOrder::name, true);
  workspace->scope(ostrel::Scope::source("/q"));
  workspace->libraryFilter(&ostrel::Selection::minimum).set(3);
  workspace->setDeveloping(true);

  workspace->reloadNow({photoAt(3, "/r/c.jpg"), photoAt(4, "/r/d.jpg")}, {}, {});
  const ostrel::Selection& selection = workspace->selection();
  EXPECT_EQ(selection.scope, ostrel::Scope::all());
  EXPECT_EQ(selection.minimum, 0);
  EXPECT_EQ(selection.order, ostrel::PhotoOrder::name);
  EXPECT_TRUE(selection.descending);
  EXPECT_FALSE(workspace->developing());
  EXPECT_EQ(selection.visible().size(), 4u);
  // The focus follows the order of the import, not that of the display: descending by name, d.jpg
  // comes first, yet c.jpg is focused.
  EXPECT_EQ(workspace->current()->path, "/r/c.jpg");
  EXPECT_EQ(workspace->status(), QStringLiteral("新增 2 张"));
}

TEST(WorkspaceStartTest, RemovalsKeepTheScopeOnlyWhileItStillHoldsPhotos) {
  Harness h;
  ostrel::Photo a = photoAt(1, "/p/x/a.jpg");
  a.collections = {"Trip"};
  ostrel::Photo b = photoAt(2, "/p/x/b.jpg");
  ostrel::Photo c = photoAt(3, "/p/y/c.jpg");
  h.catalog({a, b, c});
  const auto workspace = h.started();

  // "Trip" holds only a, so removing a leaves the scope empty and it falls back to all photos.
  workspace->scope(ostrel::Scope::collection("Trip"));
  workspace->reloadNow({}, {}, {a.id});
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::all());

  // With a gone, b is the last photo under /p/x. Removing c from /p/y leaves the scope alone;
  // removing b empties it.
  workspace->scope(ostrel::Scope::source("/p/x"));
  workspace->reloadNow({}, {}, {c.id});
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::source("/p/x"));
  workspace->reloadNow({}, {}, {b.id});
  EXPECT_EQ(workspace->selection().scope, ostrel::Scope::all());
}

TEST(WorkspaceStartTest, AnUnreadableRelinkedOriginalKeepsTheCatalogLoaded) {
  Harness h;
  const ostrel::Photo a = original(h, 1, "a.jpg");
  h.catalog({a});
  const auto workspace = h.started();
  workspace->setDeveloping(true);
  ostrel::Photo gone = a;
  // The path is set directly to a file that does not exist, while id and everything else stay as
  // they were. The relink then fails on the original itself.
  gone.path = (h.dir / "gone" / "a.jpg").string();

  workspace->reloadNow({}, {gone}, {});
  ASSERT_TRUE(workspace->notice());
  EXPECT_EQ(workspace->notice()->title, QStringLiteral("无法关联文件夹"));
  EXPECT_EQ(workspace->notice()->details, QStringLiteral("a.jpg · 原片离线或无法读取"));
  // The failure concerns one original and not the catalog, so the loaded photos and the develop
  // view stay as they were.
  EXPECT_TRUE(workspace->loaded());
  EXPECT_TRUE(workspace->developing());
  EXPECT_EQ(workspace->photos(), std::vector{a});
  EXPECT_FALSE(workspace->busy());
}

TEST(WorkspaceStartTest, AnyOtherFailureUnloadsTheCatalogUntilAPlainLoadSucceeds) {
  Harness h;
  const ostrel::Photo a = original(h, 1, "a.jpg");
  h.catalog({a});
  const auto workspace = h.started();
  workspace->setDeveloping(true);
  // A write whose original went offline: the writer needs a reload and refuses an import.
  ostrel::Photo offline = a;
  offline.path = (h.dir / "offline.jpg").string();
  // The error goes to a callback that ignores it, because the test is about the state the failed
  // write leaves in the writer.
  workspace->store().write({offline}, true, nullptr, [](std::exception_ptr) {});
  workspace->reloadNow({photoAt(2, "/p/b.jpg")}, {}, {});

  ASSERT_TRUE(workspace->notice());
  EXPECT_EQ(workspace->notice()->title, QStringLiteral("图库无法更新"));
  EXPECT_EQ(workspace->notice()->details, QStringLiteral("请重新打开图库后再试"));
  EXPECT_FALSE(workspace->loaded());
  EXPECT_FALSE(workspace->developing());
  // The photos stay in memory although the catalog counts as unloaded; it is loaded that closes
  // the commands.
  EXPECT_EQ(workspace->photos(), std::vector{a});
  EXPECT_FALSE(workspace->busy());

  // An open notice closes canAct by itself, so it is cleared before the last check. The reload
  // that follows has three empty arguments and therefore changes nothing, which the writer accepts
  // in this state.
  workspace->setNotice(std::nullopt);
  workspace->reloadNow({}, {}, {});
  EXPECT_TRUE(workspace->loaded());
  EXPECT_TRUE(workspace->canAct());
}

TEST(WorkspaceStartTest, TerminationLeavesThePreferencesAndQueuedEditsOnDisk) {
  Harness h;
  std::vector<ostrel::Photo> photos;
  for (int index = 0; index < 200; ++index) {
    photos.push_back(photoAt(index, "/p/" + std::to_string(index) + ".jpg"));
  }
  h.catalog(photos);
  const auto workspace = h.started();
  // One write per photo fills the queue with 200 entries, so that quitting is likely to find some
  // still waiting. The loop variable is a copy, which leaves photos unchanged for the comparison
  // of ids below.
  for (ostrel::Photo photo : photos) {
    photo.rate(5);
    workspace->store().write({photo}, false, workspace.get(), [](std::exception_ptr) {});
  }
  // The clock is not advanced after these two changes, so their delayed write is still pending
  // when the application quits.
  workspace->setSize(222);
  click(*workspace, 7);

  // What the application does when it quits.
  QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);

  // Read without a drain in between: the direct connection runs the quit handlers before
  // invokeMethod returns, and they have to finish the writing themselves.
  const std::vector<ostrel::Photo> stored = h.stored();
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(),
                          [](const ostrel::Photo& photo) { return photo.rating == 5; }));
  const pelorin::DeskPreferences saved = pelorin::DeskPreferences::load(h.preferencesFile());
  EXPECT_EQ(saved.size, 222);
  EXPECT_EQ(saved.focus, photos[7].id);
}

TEST(WorkspaceStartTest, AWorkspaceGoneDuringItsStartIsNotTouched) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  auto workspace = h.workspace();
  PoolHold hold;
  auto starting = workspace->start();
  // Makes sure that start is really suspended; a finished one would make the rest of the test
  // meaningless.
  ASSERT_FALSE(starting.isReady());
  // The workspace goes before the pool is released, so the suspended start resumes with its
  // workspace already gone. It still has to run to its end, or the await below would not return.
  workspace.reset();
  hold.release();
  fixtures::await(std::move(starting));
  EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));
}

} // namespace
