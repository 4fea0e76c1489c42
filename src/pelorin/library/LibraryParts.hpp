#pragma once

// The pieces of the window content, handed to LibraryView as factories: the sidebar, the filter
// bar and its chips, the footer, the grid and the filmstrip, the develop screen, the timeline and
// community pages, the sheets raised by the workspace and the window's key handling. The defaults
// are the library's own parts (the grid and the filmstrip over the application's thumbnail
// cache) and sheets (settings, keyboard help, account, import, notice); the develop screen, the
// timeline and community pages and the command sheets are plain placeholders until the
// application fills them at start (app/WindowParts). Tests replace any subset.
//
// Widget factories get the parent the view places them in; the view owns what they return and
// destroys it when the page, state or sheet it belongs to goes away. A factory may return null
// for "nothing here" (the view then shows nothing in that place).
//
// Sheet factories make a QDialog that the view presents window-modal over the window (a notice
// over whatever sheet is open) and deletes once it closes; closing it in any way (its own
// buttons, Escape, the close button) resets the workspace property that raised it. The dialog
// needs no knowledge of that property: it only calls done(), accept() or reject().

#include "pelorin/cloud/Feed.hpp"
#include "pelorin/workspace/LibraryAction.hpp"

#include <QImage>
#include <functional>
#include <memory>

class QDialog;
class QObject;
class QWidget;

namespace pelorin {

class LibraryView;
class PreviewCache;
template <class T> class PreviewMemory;
class VolumeMonitor;
class Workspace;
struct ImportRequest;

struct LibraryParts {
  // A widget over the workspace, placed in `parent`.
  using Part = std::function<QWidget*(Workspace& workspace, QWidget* parent)>;
  // A widget that also reads or writes the window's own state (search focus, filter panel).
  using ViewPart =
      std::function<QWidget*(Workspace& workspace, LibraryView& view, QWidget* parent)>;
  // A sheet over the workspace; see above for how it is shown and closed.
  using Sheet = std::function<QDialog*(Workspace& workspace, QWidget* parent)>;

  // ---- The browser.

  // The sidebar column's content; the view gives it a fixed width of 206 and draws the divider.
  // By default the Sidebar, watching the mount table itself.
  Part sidebar;
  // The filter bar above the grid, with the library search field. It follows and sets
  // LibraryView::searching (the field's focus; LibraryView::searchRequested asks for it again)
  // and LibraryView::showingFilters (its panel). When it is first shown after focusSearch() left
  // the develop screen, the view sets `searching` to true.
  ViewPart filterBar;
  // The chips of the active photo filters, shown under the filter bar only while the selection
  // has photo filters (by default ActivePhotoFilters).
  Part filterChips;
  // The photo grid of the visible photos (by default the PhotoGrid over the application's
  // thumbnail cache; see useThumbnails).
  Part grid;

  // ---- The window.

  // The footer under the library page (disabled by the view while a crop is open).
  Part footer;
  // The develop screen, shown above the filmstrip while developing. Made each time the window
  // turns to it; it follows the current photo (and the workspace's develop fields) itself.
  Part develop;
  // The filmstrip under the develop screen (by default the Filmstrip over the application's
  // thumbnail cache).
  Part filmstrip;
  // The memory timeline page.
  Part timeline;
  // The community page in `mode`: `recent` for the square, `photos` for the cloud photos. Made
  // afresh whenever the page changes. Its sign-in action sets Workspace::showAccount.
  std::function<QWidget*(Workspace& workspace, Feed::Mode mode, QWidget* parent)> community;

  // ---- Sheets, one per workspace property.

  // `showPreferences`: by default the settings sheet (PreferencesView).
  Sheet preferences;
  // `showShortcuts`: by default the keyboard help (ShortcutSheet).
  Sheet shortcuts;
  // `showAccount`: by default the account sheet (AccountView) for the workspace's account.
  Sheet account;
  // `action`: the library command sheet of that action, with its own defaults.
  std::function<QDialog*(Workspace& workspace, LibraryAction action, QWidget* parent)> action;
  // `request`: the import sheet of that request.
  std::function<QDialog*(Workspace& workspace, const ImportRequest& request, QWidget* parent)>
      importSheet;
  // `notice` is always the view's own notice sheet.

  // ---- Keys.

  // The window's key handling: an object that the view installs as the application's event
  // filter while it is on screen (one at a time; removed, and deleted, when it leaves the
  // screen). Null makes no key handling.
  std::function<std::unique_ptr<QObject>(Workspace& workspace, LibraryView& view)> keys;

  // Every factory set to its default: the settings sheet, the keyboard help, the filter chips,
  // the grid and the filmstrip over the application's thumbnail cache, placeholders for the rest.
  LibraryParts();
};

// Sets `grid` and `filmstrip` to the real PhotoGrid and Filmstrip over this thumbnail cache and
// memory, reloading on `volumes` (which may be null); all must outlive the views.
void useThumbnails(LibraryParts& parts, PreviewCache& cache, PreviewMemory<QImage>& memory,
                   VolumeMonitor* volumes);

// A plain stand-in for a part that is not built in: its name on the canvas.
QWidget* placeholderPart(const QString& name, QWidget* parent);
// A plain stand-in sheet: its name and a "完成" button.
QDialog* placeholderSheet(const QString& name, QWidget* parent);

} // namespace pelorin
