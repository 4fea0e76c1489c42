#pragma once

// The content of the application's one window (its central widget): the develop screen of the
// current photo with the filmstrip under it, or the browser (sidebar and the page of
// `Workspace::page`); the footer under the library page; the toolbar the window places in its
// toolbar area; every sheet the workspace raises; files dropped on the window; and the window's
// key handling while it is on screen.
//
// What is shown follows the workspace's published state alone: the develop screen exactly while
// the page is the library, `developing` is set and a current photo exists; the footer only on
// the library page, disabled while a crop is open; the page area disabled while a busy text is
// set (the toolbar and the footer stay usable). Page changes play the page transition.
//
// The view's own state is what the parts around the search field and the key handling share:
// whether the search field holds the focus (`searching`), whether it should take it once shown
// (`searchWhenVisible`), whether the filter panel is open (`showingFilters`) and whether a
// droppable drag hovers over the window (`dragging`).
//
// Drops: a drag carrying URLs is taken; while it hovers, the window is outlined in the accent
// colour if the workspace could act when it entered. A drop is refused unless the workspace can
// act at that moment and every one of at least one URL is a local file; then the files go to
// `Workspace::inspect`, which raises the import sheet with what it found.

#include "pelorin/library/LibraryParts.hpp"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QUrl;

namespace ostrel {
struct Photo;
}

namespace pelorin {

class LibraryBrowser;
class LibrarySheets;
class LibraryToolbar;
class PageTransition;

class LibraryView : public QWidget {
  Q_OBJECT

public:
  // The root's background: sRGB white level 0.135.
  static QColor background();

  explicit LibraryView(Workspace& workspace, LibraryParts parts = {}, QWidget* parent = nullptr);
  ~LibraryView() override;

  Workspace& workspace() const { return workspace_; }
  const LibraryParts& parts() const { return parts_; }

  // The window toolbar, for QMainWindow::addToolBar. The view owns it until a window takes it.
  LibraryToolbar* toolbar() const;

  // A current photo exists and the workspace can act: commands on the current photo are open.
  bool active() const;
  // The photo the develop screen shows: the current one while developing on the library page.
  const ostrel::Photo* developPhoto() const;

  // The library search field holds the keyboard focus. The filter bar reports its field's focus
  // here and follows the value (true: take the focus; false: give it up).
  bool searching() const { return searching_; }
  void setSearching(bool searching);
  // The search field takes the focus as soon as it is shown (the library page does that when its
  // filter bar is shown); taking the wish answers and clears it.
  bool searchWhenVisible() const { return searchWhenVisible_; }
  bool takeSearchWhenVisible();
  // The filter bar's filter panel is open.
  bool showingFilters() const { return showingFilters_; }
  void setShowingFilters(bool showing);
  // A drag that could be dropped hovers over the window.
  bool dragging() const { return dragging_; }
  // The view has been on screen at least once (the quit sequence asks before stopping work only
  // then).
  bool wasShown() const { return wasShown_; }
  // The installed key handling, or null while the view is off screen or has none.
  QObject* keyHandler() const { return keys_.get(); }

  // Focuses the library search field: nothing unless the workspace can act on a catalog with
  // photos; from the develop screen it returns to the browser and focuses the field once shown.
  void focusSearch();

  // The drop decision and hand-off; whether the drop was taken.
  bool drop(const QList<QUrl>& urls);

  // The parts of the window, for tests and the application's composition.
  PageTransition* pageArea() const { return pageArea_; }
  // The browser, or null while the develop screen is shown.
  LibraryBrowser* browser() const;
  // The develop screen, or null while the browser is shown.
  QWidget* developScreen() const { return develop_; }
  QWidget* footer() const { return footer_; }
  LibrarySheets& sheets() const { return *sheets_; }

Q_SIGNALS:
  void searchingChanged(bool searching);
  void showingFiltersChanged(bool showing);
  void draggingChanged(bool dragging);
  // focusSearch() asked for the field while the browser is shown.
  void searchRequested();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  class DropOutline;

  // Shows the develop screen or the browser, whichever the workspace asks for now.
  void followPage();
  void followFooter();
  void followBusy();
  void setDragging(bool dragging);
  QWidget* buildDevelop();

  Workspace& workspace_;
  LibraryParts parts_;
  QPointer<LibraryToolbar> toolbar_;
  PageTransition* pageArea_ = nullptr;
  QPointer<QWidget> develop_;
  QWidget* footerBox_ = nullptr;
  QWidget* footer_ = nullptr;
  DropOutline* outline_ = nullptr;
  std::unique_ptr<LibrarySheets> sheets_;
  std::unique_ptr<QObject> keys_;
  // Whether the page area shows the develop screen; unset before the first decision.
  std::optional<bool> showingDevelop_;
  bool searching_ = false;
  bool searchWhenVisible_ = false;
  bool showingFilters_ = false;
  bool dragging_ = false;
  bool wasShown_ = false;
};

} // namespace pelorin
