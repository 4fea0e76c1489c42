// The library page: the window (welcome, grid, a drop, a notice, keyboard help), the bars around
// the grid with the footer busy, the grid at three cell sizes, the sidebar, and the filter
// popover with its menus and chips.

#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/library/LibraryFooter.hpp"
#include "pelorin/library/LibraryHarness.hpp"
#include "pelorin/library/LibraryToolbar.hpp"
#include "pelorin/library/filters/FilterBar.hpp"
#include "pelorin/library/filters/FilterHarness.hpp"
#include "pelorin/library/filters/FilterMenuButton.hpp"
#include "pelorin/library/filters/FilterPopover.hpp"
#include "pelorin/library/filters/PhotoFilterPanel.hpp"
#include "pelorin/library/grid/GridHarness.hpp"
#include "pelorin/library/sheets/LibrarySheets.hpp"
#include "pelorin/library/sidebar/SidebarHarness.hpp"
#include "shots/Shots.hpp"

#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QVBoxLayout>

namespace shots {

namespace {

// Waits until the grid in `root` has every thumbnail it asked for.
void thumbnailsIn(const QWidget& root) {
  auto* grid = root.findChild<pelorin::PhotoGrid*>();
  need(grid != nullptr, "no grid");
  // WaitForMoreEvents sleeps until something arrives, so each pass handles events and then reads
  // the count again. A grid with nothing loading skips the loop.
  while (grid->thumbnails().loading() > 0) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  libraryharness::deliver();
}

// After the welcome picture one window serves the remaining pictures, so each state is undone
// before the next is set: the drag leaves before the notice appears, and the notice is cleared
// before the keyboard help.
void window(Camera& camera) {
  using namespace libraryharness;
  {
    Harness empty(0);
    empty.show({}, QSize(1200, 760));
    camera.save(windowPicture(*empty.window), QStringLiteral("library-welcome"));
  }
  Harness scene(14);
  scene.show({}, QSize(1200, 760));
  thumbnailsIn(*scene.view);
  // The pointer over the upload button, its highlight at once.
  pelorin::ReduceMotion::setEnabled(true);
  support::move(scene.toolbar().uploadButton(), QPoint(8, 8));
  camera.save(windowPicture(*scene.window), QStringLiteral("library-window"));
  // The setting is static and outlasts this scene, so it is switched back as soon as the picture
  // is taken; otherwise the drop and notice pictures would run with it on.
  pelorin::ReduceMotion::setEnabled(false);
  // The drag enters but is not dropped, so the picture catches the view while the folder hovers
  // over it.
  Drag hover(*scene.view, {QUrl::fromLocalFile(QStringLiteral("/tmp"))});
  hover.enter();
  camera.save(windowPicture(*scene.window), QStringLiteral("library-drop"));
  // The leave event is sent by hand, and sendEvent returns only once the view has handled it, so
  // the hover is over before the notice is set.
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(scene.view, &leave);

  // One message line carries HTML tags, so the picture shows whether the sheet prints them as text
  // or reads them as markup.
  scene.workspace->setNotice(pelorin::Notice::make(
      QStringLiteral("3 张失败"),
      QStringLiteral("IMG_1.jpg · 原片已离线\nIMG_2.jpg · <b>无法读取</b>\nIMG_3.jpg · 磁盘已满")));
  deliver();
  QWidget* notice = scene.view->sheets().dialog(pelorin::LibrarySheets::Kind::notice);
  need(notice != nullptr && QTest::qWaitForWindowExposed(notice), "no notice sheet");
  camera.save(windowPicture(*scene.window, notice), QStringLiteral("library-notice"));
  camera.save(notice, QStringLiteral("sheet-notice"));
  scene.workspace->setNotice(std::nullopt);
  scene.workspace->setShowShortcuts(true);
  deliver();
  QWidget* help = scene.view->sheets().dialog(pelorin::LibrarySheets::Kind::shortcuts);
  need(help != nullptr && QTest::qWaitForWindowExposed(help), "no keyboard help");
  camera.save(help, QStringLiteral("sheet-shortcuts"));
}

// The filter bar, the grid and the footer as the library page stacks them, one photo rated,
// flagged and labelled, two selected, a status; then the footer busy with an export.
void bars(Camera& camera) {
  // Declared before the window and so destroyed after it: the bar, the grid and the footer are all
  // built on this workspace and must not outlive it.
  gridharness::Harness desk(40, 12);
  desk.change(3, [](ostrel::Photo& photo) {
    photo.rating = 4;
    photo.flag = 1;
    photo.color = "Green";
  });
  support::TestWindow window({1200, 520});
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.135f, 0.135f, 0.135f));
  window.setPalette(palette);
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The window is the parent of these widgets and deletes them. The stretch of 1 gives the grid
  // the height that the bar, the divider and the footer leave over.
  column->addWidget(new pelorin::FilterBar(*desk.workspace, &window));
  column->addWidget(
      new pelorin::PhotoGrid(*desk.workspace, desk.cache, desk.memory, nullptr, &window), 1);
  auto* divider = new QFrame(&window);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,30);"));
  column->addWidget(divider);
  auto* footer = new pelorin::LibraryFooter(*desk.workspace, &window);
  column->addWidget(footer);
  need(window.open(), "the window did not open");
  // With the flag toggling a photo, the selection goes {3}, {3, 4}, {4}, {3, 4}: both end up
  // selected, and photo 3, the one with the marks, is the last clicked.
  harness::click(*desk.workspace, 3);
  harness::click(*desk.workspace, 4, true);
  harness::click(*desk.workspace, 3, true);
  harness::click(*desk.workspace, 3, true);
  desk.workspace->setStatus(QStringLiteral("已复制调整"));
  harness::deliver();
  thumbnailsIn(window);
  wait(300);
  camera.save(&window, QStringLiteral("library-bars"));
  desk.workspace->setBusy(QStringLiteral("导出 · 3 / 10"));
  // The handle is fresh and no export runs behind it; the text and the progress are set by hand to
  // agree on 3 of 10.
  desk.workspace->setExportTask(std::make_shared<pelorin::TaskHandle>());
  desk.workspace->setBatchProgress(pelorin::BatchProgress{3, 10});
  harness::deliver();
  QCoreApplication::processEvents();
  // A second pass handles what the first may have posted, such as a new layout after the text
  // changed.
  QCoreApplication::processEvents();
  camera.save(footer, QStringLiteral("library-footer-busy"));
}

// Thirty photos of both orientations, some rated, flagged, labelled, edited, raw or offline, two
// selected, at the smallest, the default and a large cell size.
void grid(Camera& camera) {
  gridharness::Harness desk(30, 27);
  const char* labels[] = {"", "Red", "", "Green", "Blue", "", "Purple", "Yellow"};
  for (std::size_t position = 0; position < 30; ++position) {
    const auto index = static_cast<int>(position);
    // Positions 27, 28 and 29 get no file here, which leaves them as the offline photos. Of the
    // others, 1, 5, 9 and so on are portrait, 64 by 96, and the rest landscape, 120 by 80.
    if (index < 27) {
      const int width = index % 4 == 1 ? 64 : 120;
      const int height = index % 4 == 1 ? 96 : 80;
      const std::filesystem::path path = desk.at(position).path;
      fixtures::writeJpeg(path, index % 3 == 0 ? fixtures::quadrants(width, height)
                                               : fixtures::gradient(width, height));
    }
    desk.change(position, [&](ostrel::Photo& photo) {
      if (index < 27) {
        // The file was just written again, so the stamp is read anew from disk to match it. This
        // has to come before the path of photo 8 is changed below, because the new name has no
        // file to read.
        photo.stamp = ostrel::Photo(std::filesystem::path(photo.path)).stamp;
      }
      // The different divisors mix the marks. Photo 22 gets rating 4, flag -1, the label Purple
      // and an exposure of 0.4; photo 0 divides by both 7 and 11 and gets flag 1, because 7 is
      // tested first.
      photo.rating = index % 6;
      photo.flag = index % 7 == 0 ? 1 : (index % 11 == 0 ? -1 : 0);
      photo.color = labels[index % 8];
      photo.recipe.exposure = index % 5 == 2 ? 0.4 : 0;
      if (index == 8) {
        // Only the record is renamed, not the file. The cut removes four characters, a dot and a
        // three-letter extension, before the long ending is added.
        photo.path = photo.path.substr(0, photo.path.size() - 4) +
                     "_a_rather_long_file_name_from_the_camera.jpg";
      }
    });
  }
  ostrel::Selection selection = desk.workspace->selection();
  selection.select(4, false, false);
  selection.select(9, true, false);
  desk.workspace->setSelection(selection);
  const std::pair<double, const char*> sizes[] = {
      {116.0, "grid-small"}, {176.0, "grid-medium"}, {310.0, "grid-large"}};
  for (const auto& [size, name] : sizes) {
    // The size is set before the view is built, and each size gets a view of its own that is gone
    // before the next one.
    desk.workspace->setSize(size);
    gridharness::GridView view(desk, {1340, 860});
    need(view.window.open(), "the window did not open");
    // This first painting is thrown away. The one saved comes after the harness clock has moved on
    // a second, without a real wait, and the thumbnails have settled.
    view.paint();
    desk.h.clock->advance(std::chrono::seconds(1));
    gridharness::Harness::settle(view.grid->thumbnails());
    camera.save(view.paint(), QString::fromLatin1(name));
  }
}

// The column with folders, collections and volumes, a folder chosen; then a folder hidden in a
// collapsed branch, with the reveal button beside "存储位置".
void sidebar(Camera& camera) {
  sidebarharness::Harness desk({"Portfolio", "精选 2024"});
  QPalette background = desk.window.palette();
  background.setColor(QPalette::Window, QColor::fromRgbF(0.135f, 0.135f, 0.135f));
  desk.window.setPalette(background);
  desk.window.setAutoFillBackground(true);
  std::set<std::string> expanded = {"/", sidebarharness::card, sidebarharness::card + "/DCIM"};
  // A row shows only when all the folders above it are expanded, so the walk adds the photo folder
  // and each parent up to the root: /a/b/photos adds itself, /a/b and /a. The path must be
  // absolute, since a relative one never reaches "/".
  for (std::filesystem::path path = desk.photos; path != "/"; path = path.parent_path()) {
    expanded.insert(path.string());
  }
  // Iceland lies inside this folder, so without it the chosen row would stay hidden.
  expanded.insert((desk.photos / "2023").string());
  desk.workspace->setExpandedFolders(expanded);
  desk.workspace->scope(ostrel::Scope::source((desk.photos / "2023" / "Iceland").string()));
  desk.show();
  camera.save(&desk.window, QStringLiteral("sidebar"));
  // Nothing here waits for an animation, so motion is reduced while the one pass of events handles
  // the new scope, then restored before the picture.
  pelorin::ReduceMotion::setEnabled(true);
  desk.workspace->scope(ostrel::Scope::source(desk.deep.string()));
  QCoreApplication::processEvents();
  pelorin::ReduceMotion::setEnabled(false);
  camera.save(&desk.window, QStringLiteral("sidebar-hidden-folder"));
}

// The open popover (filters unset and set, the date menu and a year) and the chip bar on one
// line and on two, in the library window.
void filters(Camera& camera) {
  filterharness::FilterHarness desk;
  // The view is given a pointer to the volumes held here, so this must be declared before the
  // window that owns the view.
  gridharness::Thumbnails thumbnails{desk.desk.h.dir.path()};
  pelorin::LibraryParts parts;
  pelorin::useThumbnails(parts, thumbnails.cache, thumbnails.memory, &thumbnails.volumes);
  QMainWindow window;
  auto* view = new pelorin::LibraryView(*desk.w, std::move(parts));
  window.setCentralWidget(view);
  window.addToolBar(view->toolbar());
  window.resize(1340, 760);
  window.show();
  need(QTest::qWaitForWindowExposed(&window), "the window did not show");
  wait(400);
  auto* bar = window.findChild<pelorin::FilterBar*>();
  need(bar != nullptr, "no filter bar");
  bar->filterButton()->click();
  wait(600);
  need(bar->popover() != nullptr, "no popover");
  camera.save(bar->popover(), QStringLiteral("filter-popover"));
  auto* panel = bar->popover()->findChild<pelorin::PhotoFilterPanel*>();
  // The menu is filled by an explicit call before it is opened; the year's submenu is looked up
  // among its rows further down.
  panel->dateMenu()->fillMenu();
  QMenu* dates = panel->dateMenu()->menu();
  // popup returns at once, unlike exec, so the scene can go on to take the picture. It expects
  // screen coordinates, hence the mapping from a point 26 below the button's top.
  dates->popup(panel->dateMenu()->mapToGlobal(QPoint(0, 26)));
  wait(200);
  camera.save(dates, QStringLiteral("filter-dates-menu"));
  QMenu& year = filterharness::submenu(*dates, QStringLiteral("2024 年"));
  year.popup(QPoint(600, 300));
  wait(200);
  camera.save(&year, QStringLiteral("filter-year-menu"));
  year.hide();
  dates->hide();

  // The filters are changed on a copy and set together, while the popover stays open to show them.
  ostrel::Selection set = desk.w->selection();
  set.flag = ostrel::PhotoFlagFilter::picked;
  set.minimum = 3;
  set.color = "Blue";
  set.captureDate = "2024-05";
  set.camera = "";
  set.lens = "23mm F2";
  desk.w->setSelection(set);
  desk.w->refresh();
  wait(400);
  camera.save(bar->popover(), QStringLiteral("filter-popover-set"));
  bar->setShowingFilters(false);
  wait(300);
  camera.save(&window, QStringLiteral("filter-chips"));
  // The same chips now have 760 instead of 1340 to fit in, which pushes them onto a second line.
  window.resize(760, 760);
  wait(400);
  camera.save(&window, QStringLiteral("filter-chips-narrow"));
}

} // namespace

std::vector<Scene> libraryScenes() {
  return {{"library window", window},
          {"library bars", bars},
          {"photo grid", grid},
          {"sidebar", sidebar},
          {"filters", filters}};
}

} // namespace shots
