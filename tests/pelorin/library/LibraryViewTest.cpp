// The window content on real workspaces: what the page area shows, the footer, busy, file
// drops, the search focus request and the key handling's lifetime.

#include "pelorin/library/LibraryView.hpp"

#include "LibraryHarness.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/library/LibraryBrowser.hpp"
#include "pelorin/library/LibraryPage.hpp"
#include "pelorin/library/grid/Filmstrip.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyleFactory>
#include <gtest/gtest.h>

namespace {

using namespace libraryharness;
using pelorin::DeskPage;
using pelorin::LibraryParts;
using pelorin::LibraryView;

// Parts that name themselves, so the test sees which one is shown.
LibraryParts namedParts() {
  // Only the footer and the develop screen are replaced. The other parts keep their defaults,
  // which is where the "时间线" text checked for the timeline page comes from.
  LibraryParts parts;
  parts.footer = [](pelorin::Workspace&, QWidget* parent) {
    return pelorin::placeholderPart(QStringLiteral("footer"), parent);
  };
  parts.develop = [](pelorin::Workspace&, QWidget* parent) {
    return pelorin::placeholderPart(QStringLiteral("develop"), parent);
  };
  return parts;
}

// qobject_cast passes null through, so a screen that was not built gives an empty text. The
// comparison then fails with a message and the test does not crash.
QString placeholderText(const QWidget* widget) {
  const auto* label = qobject_cast<const QLabel*>(widget);
  return label == nullptr ? QString() : label->text();
}

TEST(LibraryViewTest, TheDevelopScreenNeedsTheLibraryPageDevelopingAndACurrentPhoto) {
  Harness scene(3);
  LibraryView& view = scene.show(namedParts());
  ASSERT_NE(view.browser(), nullptr);
  EXPECT_EQ(view.developScreen(), nullptr);
  EXPECT_TRUE(view.footer()->isVisible());

  scene.workspace->setDeveloping(true);
  deliver();
  // The browser and the develop screen exclude each other: while one is built, the accessor of the
  // other returns null.
  EXPECT_EQ(view.browser(), nullptr);
  EXPECT_EQ(placeholderText(view.developScreen()), QStringLiteral("develop"));
  // Compares pointers, so the screen has to be built for the very photo that is current in the
  // workspace and not for an equal one.
  EXPECT_EQ(view.developPhoto(), scene.workspace->current());
  // The filmstrip stands under the develop screen.
  EXPECT_NE(view.pageArea()->findChild<pelorin::Filmstrip*>(), nullptr);
  EXPECT_TRUE(view.footer()->isVisible());

  // Developing with no current photo: the browser.
  scene.workspace->scope(ostrel::Scope::collection("nobody's"));
  // Set again after the scope change, so the check does not depend on whether changing the scope
  // ended developing.
  scene.workspace->setDeveloping(true);
  deliver();
  ASSERT_EQ(scene.workspace->current(), nullptr);
  EXPECT_NE(view.browser(), nullptr);
  EXPECT_EQ(view.developScreen(), nullptr);

  // Developing on another page: the browser with that page, and no footer.
  scene.workspace->showAllPhotos();
  // The page and the developing flag are assigned one after the other to reach a state in which
  // both are set. The page has to win.
  scene.workspace->setPage(DeskPage::timeline);
  scene.workspace->setDeveloping(true);
  deliver();
  ASSERT_NE(view.browser(), nullptr);
  EXPECT_EQ(placeholderText(view.browser()->page()), QStringLiteral("时间线"));
  EXPECT_FALSE(view.footer()->isVisible());
}

TEST(LibraryViewTest, EveryPageChangeBuildsTheCommunityPageAfresh) {
  Harness scene(1);
  std::vector<pelorin::Feed::Mode> modes;
  LibraryParts parts;
  // Each call of this factory is one build of the page, so the recorded modes give both the number
  // of builds and their order.
  parts.community = [&modes](pelorin::Workspace&, pelorin::Feed::Mode mode, QWidget* parent) {
    modes.push_back(mode);
    return pelorin::placeholderPart(QStringLiteral("community"), parent);
  };
  LibraryView& view = scene.show(std::move(parts));
  scene.workspace->navigate(DeskPage::square);
  deliver();
  // Kept only for the comparison below. It must not be read through after the page change, as the
  // widget may be gone by then.
  QWidget* square = view.browser()->page();
  scene.workspace->navigate(DeskPage::cloudPhotos);
  deliver();
  EXPECT_NE(view.browser()->page(), square);
  scene.workspace->navigate(DeskPage::square);
  deliver();
  // Assigning the same page again is no page change.
  scene.workspace->setPage(DeskPage::square);
  deliver();
  // Four assignments but three builds: square, cloudPhotos and square again each build a page,
  // while the repeated square adds none. The square shows the recent feed and cloudPhotos the
  // photos feed.
  EXPECT_EQ(modes, (std::vector{pelorin::Feed::Mode::recent, pelorin::Feed::Mode::photos,
                                pelorin::Feed::Mode::recent}));
  EXPECT_EQ(view.browser()->libraryPage(), nullptr);
  scene.workspace->navigate(DeskPage::library);
  deliver();
  EXPECT_NE(view.browser()->libraryPage(), nullptr);
}

TEST(LibraryViewTest, BusyDisablesOnlyThePageAreaAndACropOnlyTheFooter) {
  Harness scene(3);
  LibraryView& view = scene.show(namedParts());
  auto* grid = view.findChild<pelorin::PhotoGrid*>();
  ASSERT_NE(grid, nullptr);
  scene.workspace->setBusy(QStringLiteral("正在读取拍摄信息…"));
  deliver();
  EXPECT_FALSE(view.pageArea()->isEnabled());
  // Nobody disables the grid directly; a widget reports itself disabled as soon as one of its
  // parents is.
  EXPECT_FALSE(grid->isEnabled());
  EXPECT_TRUE(view.footer()->isEnabled());
  EXPECT_TRUE(scene.toolbar().isEnabled());
  EXPECT_TRUE(scene.toolbar().organizeButton()->isEnabled());
  // A click into the grid does nothing.
  const auto before = scene.workspace->selection().position();
  // The click goes to the viewport because that is the child of a scroll area which receives the
  // mouse, and cellRect is used to aim at the third photo.
  support::click(grid->viewport(), grid->cellRect(2).center().toPoint());
  deliver();
  EXPECT_EQ(scene.workspace->selection().position(), before);
  scene.workspace->setBusy(std::nullopt);
  deliver();
  EXPECT_TRUE(view.pageArea()->isEnabled());
  EXPECT_TRUE(grid->isEnabled());

  // An open crop disables the footer alone.
  scene.workspace->setCropping(std::make_shared<pelorin::CropSession>(*scene.workspace->current()));
  deliver();
  EXPECT_FALSE(view.footer()->isEnabled());
  EXPECT_TRUE(view.pageArea()->isEnabled());
  // A null session ends the crop, and the footer must come back without any other call.
  scene.workspace->setCropping(nullptr);
  deliver();
  EXPECT_TRUE(view.footer()->isEnabled());
}

TEST(LibraryViewTest, HidingTheSidebarGivesItsWidthToTheContent) {
  // Without this the sidebar could still be sliding when the widths are read. The setting is
  // shared by the whole process, so it is put back at the end for the tests that follow.
  pelorin::ReduceMotion::setEnabled(true);
  Harness scene(2);
  LibraryView& view = scene.show();
  pelorin::LibraryBrowser* browser = view.browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->sidebarColumn()->width(), pelorin::LibraryBrowser::sidebarWidth);
  const int content = browser->contentColumn()->width();
  scene.workspace->setShowSidebar(false);
  deliver();
  // A hidden sidebar is not kept around: the accessor returns null until it is shown again.
  EXPECT_EQ(browser->sidebar(), nullptr);
  // The content has to gain exactly the sidebar's width and lose it again below, so that no gap or
  // leftover margin stays after a round trip.
  EXPECT_EQ(browser->contentColumn()->width(), content + pelorin::LibraryBrowser::sidebarWidth);
  scene.workspace->setShowSidebar(true);
  deliver();
  EXPECT_NE(browser->sidebar(), nullptr);
  EXPECT_EQ(browser->contentColumn()->width(), content);
  pelorin::ReduceMotion::setEnabled(false);
}

TEST(LibraryViewTest, DropsAreTakenOnlyAsLocalFilesWhileTheWorkspaceCanAct) {
  Harness scene(2);
  LibraryView& view = scene.show();
  const QUrl file =
      QUrl::fromLocalFile(QString::fromStdString((scene.h.dir / "IMG_1.jpg").string()));
  const QUrl web(QStringLiteral("https://example.com/a.jpg"));
  // Three refused cases: no URL at all, a web address alone, and a local file next to a web
  // address. The last one shows that a single foreign URL refuses the whole drop and is not just
  // skipped.
  EXPECT_FALSE(Drag(view, {}).drop());
  EXPECT_FALSE(Drag(view, {web}).drop());
  EXPECT_FALSE(Drag(view, {file, web}).drop());
  EXPECT_FALSE(view.dragging());

  // While a sheet is open, on another page or with the catalog not loaded: refused, and no
  // highlight while hovering.
  const std::vector<std::function<void(bool)>> blockers{
      [&](bool on) { scene.workspace->setShowShortcuts(on); },
      [&](bool on) { scene.workspace->setPage(on ? DeskPage::timeline : DeskPage::library); },
      [&](bool on) { scene.workspace->setLoaded(!on); },
  };
  for (const auto& block : blockers) {
    block(true);
    // Entering and dropping are tried separately: a refusal has to cover the highlight as well as
    // the drop itself.
    Drag drag(view, {file});
    drag.enter();
    EXPECT_FALSE(view.dragging());
    EXPECT_FALSE(drag.drop());
    block(false);
    deliver();
  }
  // None of the refused drops may leave anything behind, neither a started inspection nor an
  // import request.
  EXPECT_FALSE(scene.workspace->localTask());
  EXPECT_FALSE(scene.workspace->request());

  // Hovering highlights; leaving ends it.
  Drag hover(view, {file});
  EXPECT_TRUE(hover.enter());
  EXPECT_TRUE(view.dragging());
  EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("dropOutline"))->isVisible());
  // Sent to the view directly, since no real drag is running that could leave it.
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&view, &leave);
  EXPECT_FALSE(view.dragging());
}

TEST(LibraryViewTest, ADroppedFolderIsInspectedAndRaisesTheImportRequest) {
  Harness scene(1);
  std::vector<std::filesystem::path> asked;
  LibraryParts parts;
  // The sheet factory copies the files it was given, which shows that the request reaches the
  // sheet and not just the workspace.
  parts.importSheet = [&asked](pelorin::Workspace&, const pelorin::ImportRequest& request,
                               QWidget* parent) {
    asked = request.files;
    return pelorin::placeholderSheet(QStringLiteral("import"), parent);
  };
  LibraryView& view = scene.show(std::move(parts));
  const std::filesystem::path folder = scene.h.dir / "card";
  std::filesystem::create_directory(folder);
  harness::jpegOriginals(folder, 3);
  ASSERT_TRUE(Drag(view, {QUrl::fromLocalFile(QString::fromStdString(folder.string()))}).drop());
  EXPECT_FALSE(view.dragging());
  // The drop returns before the folder has been inspected. The loop handles events until the
  // request appears, and WaitForMoreEvents lets it sleep in between.
  while (!scene.workspace->request()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  deliver();
  // The request names the dropped folder itself, not the files in it. The three photos written
  // above show up only as the count of the preview.
  EXPECT_EQ(scene.workspace->request()->files, std::vector{folder});
  EXPECT_EQ(scene.workspace->request()->preview.added, 3U);
  EXPECT_EQ(asked, std::vector{folder});
  EXPECT_NE(view.sheets().dialog(pelorin::LibrarySheets::Kind::request), nullptr);
}

TEST(LibraryViewTest, FocusSearchFromTheDevelopScreenReturnsToTheBrowserFirst) {
  Harness scene(2);
  LibraryParts parts;
  // A plain label takes the place of the filter bar, so the state and the signal checked below are
  // those of the view.
  parts.filterBar = [](pelorin::Workspace&, LibraryView&, QWidget* parent) {
    return pelorin::placeholderPart(QStringLiteral("filters"), parent);
  };
  LibraryView& view = scene.show(std::move(parts));
  int requests = 0;
  QObject::connect(&view, &LibraryView::searchRequested, [&] { ++requests; });
  scene.workspace->setShowShortcuts(true);
  // Refused because of the open sheet. It must not emit the signal either: the count of 1 below
  // leaves room only for the second call.
  view.focusSearch();
  EXPECT_FALSE(view.searching());
  scene.workspace->setShowShortcuts(false);
  deliver();

  view.focusSearch();
  EXPECT_TRUE(view.searching());
  EXPECT_EQ(requests, 1);
  // Reset so that the later check for searching can only be met by the request from the develop
  // screen.
  view.setSearching(false);

  scene.workspace->setDeveloping(true);
  deliver();
  // The developing flag falls at once, but the browser is built only when events are delivered.
  // Until then the wish is kept in searchWhenVisible, and searching stays false because there is
  // no field to focus.
  view.focusSearch();
  EXPECT_FALSE(scene.workspace->developing());
  EXPECT_TRUE(view.searchWhenVisible());
  EXPECT_FALSE(view.searching());
  // The browser comes back; once its filter bar shows, the field is asked for.
  deliver();
  // The wish is used up by the delivery, so it cannot ask for the focus a second time when the bar
  // is next shown.
  EXPECT_FALSE(view.searchWhenVisible());
  EXPECT_TRUE(view.searching());
  EXPECT_EQ(requests, 2);
}

TEST(LibraryViewTest, AnEmptyCatalogHasNoSearch) {
  Harness scene(0);
  LibraryView& view = scene.show();
  // Without photos the call has to return quietly and leave the state as it was.
  view.focusSearch();
  EXPECT_FALSE(view.searching());
}

// Counts the key presses it sees.
class CountingKeys final : public QObject {
public:
  int presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      ++presses;
    }
    // False lets the event travel on, so counting does not change what the key does.
    return false;
  }
};

TEST(LibraryViewTest, TheKeyHandlingLivesWhileTheViewIsOnScreenOnceOnly) {
  Harness scene(2);
  int made = 0;
  // A QPointer becomes null by itself when its object is destroyed, so the end of the handler can
  // be checked without touching freed memory.
  QPointer<CountingKeys> keys;
  LibraryParts parts;
  parts.keys = [&](pelorin::Workspace&, LibraryView&) {
    ++made;
    auto handler = std::make_unique<CountingKeys>();
    // Taken before the move below, which leaves the unique_ptr empty.
    keys = handler.get();
    return std::unique_ptr<QObject>(std::move(handler));
  };
  // The counterpart for wasShown(): a view that is built but never shown has to report false.
  LibraryView unshown(*scene.workspace, LibraryParts());
  EXPECT_FALSE(unshown.wasShown());
  LibraryView& view = scene.show(std::move(parts));
  EXPECT_TRUE(view.wasShown());
  ASSERT_TRUE(keys);
  EXPECT_EQ(view.keyHandler(), keys.data());
  // Sent to the native window and not to a widget, so that the key takes the same way as a real
  // one and meets the handler.
  QTest::keyClick(scene.window->windowHandle(), Qt::Key_Right);
  // At least one, not exactly one: a filter can see the same key press again when the window
  // passes it on to a widget.
  EXPECT_GE(keys->presses, 1);
  // Shown again without going away: still one.
  QShowEvent again;
  // A second show event with no hide before it, which must not make a second handler.
  QCoreApplication::sendEvent(&view, &again);
  EXPECT_EQ(made, 1);
  scene.window->hide();
  // Hiding destroys the handler and does not merely switch it off, so showing the window again has
  // to call the factory once more. That brings the count to 2.
  EXPECT_FALSE(keys);
  EXPECT_EQ(view.keyHandler(), nullptr);
  scene.window->show();
  EXPECT_EQ(made, 2);
}

} // namespace
