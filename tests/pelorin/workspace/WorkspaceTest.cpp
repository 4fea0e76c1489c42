// The workspace's fields, their change signals and reactions, and the two command gates.

#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using pelorin::DeskPage;
using pelorin::LibraryAction;
using pelorin::Notice;
using pelorin::Workspace;

TEST(WorkspaceTest, ANewWorkspaceHoldsTheInitialValuesAndTouchesNoFile) {
  Harness h;
  // Declared outside the block so that it outlives the workspace, which uses this very object and
  // not a copy.
  pelorin::Account account;
  {
    // The block ends the workspace before the folder is looked at, so the check that it is empty
    // covers destruction as well as construction.
    const auto workspace = h.workspace(&account);
    EXPECT_EQ(&workspace->account(), &account);
    EXPECT_EQ(workspace->databaseURL(), h.database);
    EXPECT_FALSE(workspace->loaded());
    EXPECT_FALSE(workspace->preferencesReady());
    EXPECT_TRUE(workspace->photos().empty());
    EXPECT_EQ(workspace->page(), DeskPage::library);
    EXPECT_EQ(workspace->size(), 176);
    EXPECT_TRUE(workspace->showSidebar());
    EXPECT_TRUE(workspace->rememberFocus());
    EXPECT_TRUE(workspace->revealExportFolder());
    EXPECT_FALSE(workspace->backupDate());
    EXPECT_EQ(workspace->status(), QString());
    EXPECT_FALSE(workspace->busy());
    EXPECT_FALSE(workspace->notice());
    EXPECT_FALSE(workspace->action());
    EXPECT_FALSE(workspace->cropping());
    EXPECT_FALSE(workspace->finishMarquee());
    EXPECT_TRUE(workspace->history().past.empty());
    // Nothing stands in the way of browsing, but commands need a loaded catalog, so the two gates
    // differ from the beginning.
    EXPECT_TRUE(workspace->canInteract());
    EXPECT_FALSE(workspace->canAct());
  }
  // Nothing on disk, not even the lock file.
  EXPECT_TRUE(std::filesystem::is_empty(h.dir.path()));
  // Without an account given, the workspace has its own, signed out.
  EXPECT_FALSE(h.workspace()->account().credentials());
}

TEST(WorkspaceTest, TheGatesCloseForEverythingInTheWay) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  // canAct is the stricter gate: whatever closes canInteract closes it too. Another page and an
  // open crop close canAct alone, and so does a catalog that is not loaded, as checked after the
  // table.
  const struct {
    const char* name;
    std::function<void(Workspace&)> arrange;
    bool canInteract;
    bool canAct;
  } cases[] = {
      {"nothing in the way", [](Workspace&) {}, true, true},
      {"a library sheet", [](Workspace& w) { w.setAction(LibraryAction::info); }, false, false},
      {"the settings", [](Workspace& w) { w.setShowPreferences(true); }, false, false},
      {"a rubber band", [](Workspace& w) { w.setMarqueeActive(true); }, false, false},
      {"the shortcuts", [](Workspace& w) { w.setShowShortcuts(true); }, false, false},
      {"the account", [](Workspace& w) { w.setShowAccount(true); }, false, false},
      {"a busy text", [](Workspace& w) { w.setBusy(QStringLiteral("…")); }, false, false},
      {"an import request", [](Workspace& w) { w.setRequest(pelorin::ImportRequest{}); }, false,
       false},
      {"a notice", [](Workspace& w) { w.setNotice(Notice::make(QStringLiteral("x"))); }, false,
       false},
      {"another page", [](Workspace& w) { w.setPage(DeskPage::square); }, true, false},
      {"an open crop",
       [](Workspace& w) {
         // The crop needs a photo to work on, which is why the catalog holds one.
         w.setCropping(std::make_shared<pelorin::CropSession>(w.photos().front()));
       },
       true, false},
  };
  for (const auto& c : cases) {
    // A new workspace for each row, so that only one obstacle is present at a time. It is
    // destroyed at the end of the round, which frees the catalog for the next one to load.
    const auto workspace = h.started();
    c.arrange(*workspace);
    EXPECT_EQ(workspace->canInteract(), c.canInteract) << c.name;
    EXPECT_EQ(workspace->canAct(), c.canAct) << c.name;
  }

  // Not loaded: nothing else in the way, but no catalog to act on.
  const auto unloaded = h.workspace();
  EXPECT_TRUE(unloaded->canInteract());
  EXPECT_FALSE(unloaded->canAct());
}

TEST(WorkspaceTest, TheCurrentPhotoIsTheFocusedOneInTheCatalog) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  const auto workspace = h.started();
  // Checked before the pointer is used: current returns null when there is no focused photo in the
  // catalog.
  ASSERT_NE(workspace->current(), nullptr);
  EXPECT_EQ(workspace->current()->path, "/p/a.jpg");
  click(*workspace, 1);
  EXPECT_EQ(workspace->current()->path, "/p/b.jpg");

  // No focus, or a focus that is not in the catalog, gives none.
  workspace->setSelection(ostrel::Selection());
  EXPECT_EQ(workspace->current(), nullptr);
  // The selection is built from a list of its own, so it has a focus, but that id is not in this
  // workspace's catalog. The assertion on focus makes sure that the null below comes from the
  // failed lookup and not from a missing focus.
  const std::vector<ostrel::Photo> elsewhere{photoAt(3, "/q/c.jpg")};
  ostrel::Selection stranger;
  stranger.rebuild(elsewhere, std::nullopt);
  ASSERT_TRUE(stranger.focus());
  workspace->setSelection(stranger);
  EXPECT_EQ(workspace->current(), nullptr);
}

TEST(WorkspaceTest, ChangesAreDeliveredOncePerFieldWhenControlReturnsToTheEventLoop) {
  Harness h;
  const auto workspace = h.workspace();
  QSignalSpy status(workspace.get(), &Workspace::statusChanged);
  QSignalSpy page(workspace.get(), &Workspace::pageChanged);
  QSignalSpy busy(workspace.get(), &Workspace::busyChanged);
  // Records the order in which the two signals arrive. The status is assigned first below, so
  // order of assignment and order of fields give different results.
  std::vector<std::string> order;
  QObject::connect(workspace.get(), &Workspace::pageChanged, [&] { order.push_back("page"); });
  QObject::connect(workspace.get(), &Workspace::statusChanged, [&] { order.push_back("status"); });

  workspace->setStatus(QStringLiteral("a"));
  workspace->setPage(DeskPage::timeline);
  workspace->setStatus(QStringLiteral("b"));
  // Assigning the value a field holds already is a change too.
  workspace->setPage(DeskPage::timeline);
  // Four assignments so far and no signal: they are collected until events are processed.
  EXPECT_EQ(status.count(), 0);

  deliver();
  // Two assignments to the same field, "a" and then "b", are merged into one signal.
  EXPECT_EQ(status.count(), 1);
  EXPECT_EQ(page.count(), 1);
  // A field that was not assigned sends nothing.
  EXPECT_EQ(busy.count(), 0);
  // In field order, whatever the order of the assignments.
  EXPECT_EQ(order, (std::vector<std::string>{"page", "status"}));
}

TEST(WorkspaceTest, MovingTheFocusDropsAnOpenCropAndKeepingItKeepsTheCrop) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  const auto workspace = h.started();
  // Held in a shared pointer by the test as well, so the checks can compare for the very same
  // session.
  const auto crop = std::make_shared<pelorin::CropSession>(*workspace->current());
  workspace->setCropping(crop);

  // Adding the other photo to the selection moves the focus there.
  click(*workspace, 0);
  // Clicking the photo that is focused already does not move the focus, so the crop survives.
  EXPECT_EQ(workspace->cropping(), crop);
  click(*workspace, 1, true);
  EXPECT_EQ(workspace->cropping(), nullptr);

  // Same photo, changed selection: the crop stays.
  click(*workspace, 0);
  // The crop was dropped by the move above, so it is opened again for the next case.
  workspace->setCropping(crop);
  ostrel::Selection copy = workspace->selection();
  // The new query changes the selection but not its focus. What counts is the focused photo, not
  // whether the selection was assigned.
  copy.query = "a";
  workspace->setSelection(copy);
  EXPECT_EQ(workspace->cropping(), crop);

  // No focus at all.
  workspace->setSelection(ostrel::Selection());
  EXPECT_EQ(workspace->cropping(), nullptr);
}

TEST(WorkspaceTest, LeavingDevelopResetsTheDevelopViewAndAppliesTheEditFilterAgain) {
  Harness h;
  // Both photos are made with adjustments, so the filter for edited photos shows the two of them
  // at first.
  h.catalog({photoAt(1, "/p/a.jpg", true), photoAt(2, "/p/b.jpg", true)});
  const auto workspace = h.started();
  workspace->libraryFilter(&ostrel::Selection::adjustment)
      .set(ostrel::PhotoAdjustmentFilter::edited);
  ASSERT_EQ(workspace->selection().visible().size(), 2u);
  workspace->setDeveloping(true);

  // An edit made while developing takes the photo out of the filter; it stays shown.
  std::vector<ostrel::Photo> photos = workspace->photos();
  photos[0].recipe = ostrel::Recipe();
  // The catalog is changed on disk and then read by a reload, so the new recipe comes in without
  // an edit command. The first photo no longer passes the filter.
  h.catalog(photos);
  workspace->reloadNow({}, {}, {});
  ASSERT_TRUE(workspace->developing());
  // While developing, the filter is not applied to the edited photo, so it does not vanish under
  // the user's hands.
  EXPECT_EQ(workspace->selection().visible().size(), 2u);

  // Each field is given a value other than its initial one, so that the checks below can see the
  // reset.
  workspace->setOriginal(true);
  workspace->setReadyID(photos[0].id);
  workspace->setDisplayedID(photos[0].id);
  workspace->setActualPixels(true);
  workspace->setCropping(std::make_shared<pelorin::CropSession>(photos[0]));
  workspace->setDeveloping(false);
  // Leaving develop rebuilds the list: photo 0 has lost its adjustments and drops out, which
  // leaves position 1.
  EXPECT_EQ(workspace->selection().visible(), std::vector<std::size_t>{1});
  EXPECT_FALSE(workspace->original());
  EXPECT_FALSE(workspace->readyID());
  EXPECT_FALSE(workspace->displayedID());
  EXPECT_FALSE(workspace->actualPixels());
  EXPECT_FALSE(workspace->cropping());
}

TEST(WorkspaceTest, AssigningFalseAgainResetsTheDevelopViewButRebuildsNothing) {
  Harness h;
  // Only the second photo has adjustments, so the filter for edited photos shows position 1 and
  // the one for unedited photos would show position 0.
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg", true)});
  const auto workspace = h.started();
  const auto filter = workspace->libraryFilter(&ostrel::Selection::adjustment);
  filter.set(ostrel::PhotoAdjustmentFilter::edited);
  ASSERT_EQ(workspace->selection().visible(), std::vector<std::size_t>{1});
  // A filter that a rebuild would apply differently, assigned without one.
  ostrel::Selection unrebuilt = workspace->selection();
  unrebuilt.adjustment = ostrel::PhotoAdjustmentFilter::unedited;
  workspace->setSelection(unrebuilt);

  workspace->setOriginal(true);
  workspace->setActualPixels(true);
  workspace->setCropping(std::make_shared<pelorin::CropSession>(workspace->photos()[1]));
  // developing was false already. The view fields are reset all the same, but the list still shows
  // position 1, where a rebuild would have given position 0.
  workspace->setDeveloping(false);
  EXPECT_FALSE(workspace->original());
  EXPECT_FALSE(workspace->actualPixels());
  EXPECT_FALSE(workspace->cropping());
  EXPECT_EQ(workspace->selection().visible(), std::vector<std::size_t>{1});

  // Leaving develop with the filter `all` rebuilds nothing either.
  filter.set(ostrel::PhotoAdjustmentFilter::all);
  workspace->setDeveloping(true);
  ostrel::Selection searched = workspace->selection();
  // Assigned without a rebuild. If leaving develop made one, this query would empty the list
  // instead of leaving two photos.
  searched.query = "nothing matches this";
  workspace->setSelection(searched);
  workspace->setDeveloping(false);
  EXPECT_EQ(workspace->selection().visible().size(), 2u);
}

TEST(WorkspaceTest, ARefreshEndsARunningRubberBandKeepingWhatItSelected) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg"), photoAt(2, "/p/b.jpg")});
  const auto workspace = h.started();
  std::vector<bool> finished;
  workspace->setMarqueeActive(true);
  // What the grid's mouse layer installs: it ends the drag and removes itself.
  workspace->setFinishMarquee([&](bool cancel) {
    finished.push_back(cancel);
    // The callback clears the field that holds it while it is still running, and uses its captures
    // afterwards. Whoever calls it has to keep it alive until it returns.
    workspace->setFinishMarquee(nullptr);
    workspace->setMarqueeActive(false);
  });
  workspace->refresh();
  // false means the drag is finished and not cancelled, which keeps what it has selected.
  EXPECT_EQ(finished, std::vector<bool>{false});
  EXPECT_FALSE(workspace->marqueeActive());
  EXPECT_FALSE(workspace->finishMarquee());
  // The callback has removed itself, so a second refresh finds nothing to end and the count stays
  // at 1.
  workspace->refresh();
  EXPECT_EQ(finished.size(), 1u);
}

TEST(WorkspaceTest, AStatusTextStaysForItsDelayAfterItsLastAssignment) {
  Harness h;
  const auto workspace = h.workspace();
  // The real delay: 2 seconds.
  workspace->setStatus(QStringLiteral("已复制调整"));
  // One millisecond short of the delay the text is still there; the next step reaches 2000 ms and
  // clears it.
  h.clock->advance(1999ms);
  EXPECT_EQ(workspace->status(), QStringLiteral("已复制调整"));
  h.clock->advance(1ms);
  EXPECT_EQ(workspace->status(), QString());

  // Two texts 1.5 s apart: the second stays until 3.5 s, and the clearing planned for the first
  // never clears it. Assigning the same text again restarts its time.
  workspace->setStatus(QStringLiteral("第一"));
  h.clock->advance(1500ms);
  workspace->setStatus(QStringLiteral("第二"));
  // Counted from the first text this is 1500 + 1999 = 3499 ms, well past that text's own 2000 ms,
  // and the second text still stands.
  h.clock->advance(1999ms);
  EXPECT_EQ(workspace->status(), QStringLiteral("第二"));
  h.clock->advance(1ms);
  EXPECT_EQ(workspace->status(), QString());

  workspace->setStatus(QStringLiteral("第三"));
  h.clock->advance(1500ms);
  workspace->setStatus(QStringLiteral("第三"));
  // 3000 ms after the first assignment but 1500 ms after the repeated one, so the text remains.
  h.clock->advance(1500ms);
  EXPECT_EQ(workspace->status(), QStringLiteral("第三"));
}

TEST(WorkspaceTest, TheStatusDelayIsInjectable) {
  Harness h;
  pelorin::WorkspaceServices services = h.services();
  // Changed before the workspace is built, since the services are handed to its constructor.
  services.timing.status = 20ms;
  pelorin::Workspace workspace(h.database, nullptr, true, services);
  workspace.setStatus(QStringLiteral("第一"));
  h.clock->advance(15ms);
  workspace.setStatus(QStringLiteral("第二"));
  // 15 + 19 = 34 ms in all. The first text's 20 ms have passed, while the second stays until 15 +
  // 20 = 35 ms.
  h.clock->advance(19ms);
  EXPECT_EQ(workspace.status(), QStringLiteral("第二"));
  h.clock->advance(1ms);
  EXPECT_EQ(workspace.status(), QString());
}

TEST(WorkspaceTest, AWorkspaceGoneBeforeItsTimersFireIsNotTouched) {
  Harness h;
  h.catalog({photoAt(1, "/p/a.jpg")});
  auto workspace = h.started();
  // Two timers are now pending, one to clear the status and one to save the size.
  workspace->setStatus(QStringLiteral("x"));
  workspace->setSize(200);
  // The test shares ownership of the task, so it can still ask about the cancellation after the
  // workspace has gone.
  auto task = std::make_shared<pelorin::TaskHandle>();
  workspace->setLocalTask(task);
  workspace.reset();
  EXPECT_TRUE(task->isCancelled());
  // Far beyond both delays, so a timer that had outlived the workspace would have fired by now.
  h.clock->advance(10s);
  // The size change was never written: its debounce died with the workspace.
  EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));
}

} // namespace
