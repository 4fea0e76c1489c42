#pragma once

// The library page of the browser, on the gallery canvas. Its content is decided, in this order,
// by the workspace's published state:
//  - catalog not loaded and nothing busy (a failed open): the single button "重新打开图库",
//    which starts the workspace again;
//  - no photos while a busy text is set (the catalog opening): nothing, the canvas stays blank;
//  - no photos: the welcome of an empty catalog, with the two ways to add photos;
//  - otherwise the filter bar, the filter chips while photo filters are set, a divider and the
//    main area: the grid of the visible photos, or, when none is visible, "没有匹配的照片" with
//    the one way out that fits (none while photo filters are set, the chips offer those;
//    "清除搜索" for a query alone; "查看全部照片" when the scope itself is empty).
// The main area replays its entrance whenever the selection's scope changes. A press in the grid
// takes the focus away from the search field; the grid still handles the press.

#include <QWidget>

class QPushButton;

namespace pelorin {

class LibraryView;
class PageTransition;
class Workspace;

class LibraryPage : public QWidget {
  Q_OBJECT

public:
  enum class State { reopen, blank, welcome, photos };
  // What the main area shows in the photos state.
  enum class Main { grid, noMatch, clearSearch, showAll };

  static State stateOf(const Workspace& workspace);
  static Main mainOf(const Workspace& workspace);

  LibraryPage(Workspace& workspace, LibraryView& view, QWidget* parent = nullptr);

  State state() const { return state_; }
  Main main() const { return main_; }
  // The parts of the photos state, null in other states (or when the part makes nothing).
  QWidget* filterBar() const { return filterBar_; }
  QWidget* filterChips() const { return filterChips_; }
  QWidget* grid() const { return grid_; }
  PageTransition* mainArea() const { return mainArea_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void follow();
  void build();
  void followMain();
  void followChips();
  void showMain(Main main);
  QWidget* buildReopen();
  QWidget* buildWelcome();
  QWidget* buildPhotos();
  QWidget* buildNoMatch(Main main);

  Workspace& workspace_;
  LibraryView& view_;
  State state_ = State::blank;
  Main main_ = Main::grid;
  bool built_ = false;
  QWidget* content_ = nullptr;
  QWidget* filterBar_ = nullptr;
  QWidget* filterChips_ = nullptr;
  PageTransition* mainArea_ = nullptr;
  QWidget* grid_ = nullptr;
};

} // namespace pelorin
