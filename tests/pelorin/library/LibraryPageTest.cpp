// The library page's states on real workspaces: a failed open, the blank canvas while opening,
// the welcome of an empty catalog, the grid and the three ways of matching nothing.

#include "pelorin/library/LibraryPage.hpp"

#include "LibraryHarness.hpp"
#include "pelorin/library/LibraryBrowser.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"

#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace libraryharness;
using pelorin::LibraryPage;
using State = LibraryPage::State;
using Main = LibraryPage::Main;

LibraryPage* pageOf(const pelorin::LibraryView& view) {
  return view.browser() == nullptr ? nullptr : view.browser()->libraryPage();
}

// Every push button the page shows, by text.
QStringList buttons(const QWidget* page) {
  QStringList texts;
  for (const QPushButton* button : page->findChildren<QPushButton*>()) {
    if (button->isVisibleTo(page)) {
      texts << button->text();
    }
  }
  texts.sort();
  return texts;
}

TEST(LibraryPageTest, AFailedOpenShowsOnlyTheReopenButtonThenReopeningPassesThroughBlank) {
  Harness scene(3, false);
  // A catalog that cannot be read: the start fails and leaves the catalog unloaded.
  const std::string good = scene.h.database.string() + ".good";
  std::filesystem::rename(scene.h.database, good);
  { std::ofstream(scene.h.database) << "not a catalog at all, not even close to one"; }
  fixtures::await(scene.workspace->start());
  deliver();
  ASSERT_FALSE(scene.workspace->loaded());
  ASSERT_TRUE(scene.workspace->notice());
  scene.workspace->setNotice(std::nullopt);
  // Photos of an earlier load still held change nothing.
  scene.workspace->setPhotos(harness::jpegOriginals(scene.h.dir.path(), 3));
  pelorin::LibraryView& view = scene.show();
  LibraryPage* page = pageOf(view);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->state(), State::reopen);
  EXPECT_EQ(buttons(page), QStringList{QStringLiteral("重新打开图库")});
  EXPECT_EQ(page->grid(), nullptr);

  // Reopening a catalog that is readable again: blank while it opens, then the grid.
  scene.workspace->setPhotos({});
  deliver();
  std::filesystem::remove(scene.h.database);
  std::filesystem::rename(good, scene.h.database);
  {
    // The reload is held from finishing while the page is looked at. Nothing turns the event
    // loop meanwhile (a paint would wait for the held pool): the button is pressed directly and
    // only the workspace's change signals go out.
    harness::PoolHold hold;
    withText(page, QStringLiteral("重新打开图库"))->click();
    ASSERT_TRUE(scene.workspace->busy());
    QCoreApplication::sendPostedEvents(scene.workspace.get());
    EXPECT_EQ(page->state(), State::blank);
    EXPECT_TRUE(buttons(page).isEmpty());
  }
  harness::finish(*scene.workspace);
  deliver();
  EXPECT_TRUE(scene.workspace->loaded());
  EXPECT_EQ(page->state(), State::photos);
  EXPECT_NE(qobject_cast<pelorin::PhotoGrid*>(page->grid()), nullptr);
}

TEST(LibraryPageTest, AnEmptyCatalogWelcomesWithBothWaysToAddPhotos) {
  Harness scene(0);
  pelorin::LibraryView& view = scene.show();
  LibraryPage* page = pageOf(view);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->state(), State::welcome);
  EXPECT_EQ(buttons(page), (QStringList{QStringLiteral("从 Lightroom Classic 导入"),
                                        QStringLiteral("添加照片或文件夹")}));
  EXPECT_NE(withText<QLabel>(page, QStringLiteral("本机图库")), nullptr);

  support::click(withText(page, QStringLiteral("添加照片或文件夹")), QPoint(20, 10));
  support::click(withText(page, QStringLiteral("从 Lightroom Classic 导入")), QPoint(20, 10));
  ASSERT_EQ(scene.seams.chooser->requests.size(), 2U);
  EXPECT_TRUE(scene.seams.chooser->requests[0].folders);
  EXPECT_FALSE(scene.seams.chooser->requests[1].folders);

  // Busy with no photos (an import's reload): blank, no welcome.
  scene.workspace->setBusy(QStringLiteral("正在导入…"));
  deliver();
  EXPECT_EQ(page->state(), State::blank);
  EXPECT_TRUE(buttons(page).isEmpty());
}

TEST(LibraryPageTest, NothingVisibleOffersTheOneWayOutThatFits) {
  Harness scene(3);
  pelorin::LibraryView& view = scene.show();
  LibraryPage* page = pageOf(view);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->main(), Main::grid);

  // A query alone: "清除搜索" clears it and the grid comes back.
  scene.workspace->libraryFilter(&ostrel::Selection::query).set("no such photo");
  deliver();
  EXPECT_EQ(page->main(), Main::clearSearch);
  EXPECT_EQ(page->grid(), nullptr);
  QPushButton* action = page->findChild<QPushButton*>(QStringLiteral("noMatchAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("清除搜索"));
  EXPECT_NE(withText<QLabel>(page, QStringLiteral("没有匹配的照片")), nullptr);
  support::click(action, QPoint(10, 10));
  deliver();
  EXPECT_EQ(page->main(), Main::grid);
  EXPECT_TRUE(scene.workspace->selection().query.empty());

  // A photo filter, with or without a query: no button (the chips offer the resets).
  scene.workspace->libraryFilter(&ostrel::Selection::minimum).set(5);
  scene.workspace->libraryFilter(&ostrel::Selection::query).set("x");
  deliver();
  EXPECT_EQ(page->main(), Main::noMatch);
  EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("noMatchAction")), nullptr);
  scene.workspace->clearFilters();
  deliver();

  // An empty scope without filters: "查看全部照片" shows every photo.
  scene.workspace->scope(ostrel::Scope::collection("nobody's"));
  deliver();
  EXPECT_EQ(page->main(), Main::showAll);
  action = page->findChild<QPushButton*>(QStringLiteral("noMatchAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("查看全部照片"));
  support::click(action, QPoint(10, 10));
  deliver();
  EXPECT_EQ(page->main(), Main::grid);
  EXPECT_EQ(scene.workspace->selection().scope, ostrel::Scope::all());
}

TEST(LibraryPageTest, ChipsShowOnlyWithPhotoFiltersAndAGridPressEndsSearching) {
  Harness scene(4);
  pelorin::LibraryParts parts;
  parts.filterChips = [](pelorin::Workspace&, QWidget* parent) {
    return pelorin::placeholderPart(QStringLiteral("chips"), parent);
  };
  parts.filterBar = [](pelorin::Workspace&, pelorin::LibraryView&, QWidget* parent) {
    return pelorin::placeholderPart(QStringLiteral("filters"), parent);
  };
  pelorin::LibraryView& view = scene.show(std::move(parts));
  LibraryPage* page = pageOf(view);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->filterBar(), nullptr);
  ASSERT_NE(page->filterChips(), nullptr);
  EXPECT_TRUE(page->filterBar()->isVisible());
  EXPECT_FALSE(page->filterChips()->isVisible());
  scene.workspace->libraryFilter(&ostrel::Selection::flag).set(ostrel::PhotoFlagFilter::rejected);
  deliver();
  EXPECT_TRUE(page->filterChips()->isVisible());
  scene.workspace->clearFilters();
  deliver();
  EXPECT_FALSE(page->filterChips()->isVisible());

  // A press into the grid takes the search focus away and still selects.
  view.setSearching(true);
  auto* grid = qobject_cast<pelorin::PhotoGrid*>(page->grid());
  ASSERT_NE(grid, nullptr);
  support::click(grid->viewport(), grid->cellRect(2).center().toPoint());
  deliver();
  EXPECT_FALSE(view.searching());
  EXPECT_EQ(scene.workspace->selection().position(), 2U);
}

TEST(LibraryPageTest, AScopeChangeReplaysTheEntranceOnTheSameGrid) {
  Harness scene(4);
  pelorin::LibraryView& view = scene.show();
  LibraryPage* page = pageOf(view);
  ASSERT_NE(page, nullptr);
  QWidget* grid = page->grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(page->mainArea()->isMoving());
  const int entrances = page->mainArea()->entrances();
  scene.workspace->scope(ostrel::Scope::source(scene.h.dir.path().string()));
  deliver();
  EXPECT_EQ(page->grid(), grid);
  // Counted rather than watched: on a loaded machine the entrance may be over by now.
  EXPECT_EQ(page->mainArea()->entrances(), entrances + 1);
}

} // namespace
