#pragma once

// The strip above the library grid (a gallery header, 52 px): what is browsed and how many
// photos show, then the sort menu, the "筛选" button with its popover, the search field and the
// thumbnail size slider. Every control writes straight into the workspace: the order through
// setOrder, the query through the selection's filter binding, the size through setSize; the bar
// shows the workspace's values again after every change, so a refused write shows the old ones.
//
// Two pieces of state belong to the window content and are only mirrored here: whether the
// search field has the focus (`searching`) and whether the filter popover is open
// (`showingFilters`, during which the library's key handling passes every key on).

#include "ostrel/browse/Selection.hpp"
#include "pelorin/library/filters/FilterPopover.hpp"
#include "pelorin/widgets/GalleryHeader.hpp"

#include <QPointer>
#include <QString>
#include <functional>

class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace pelorin {

class ElidedLabel;
class LibraryView;
class SearchBox;
class SearchField;
class Workspace;

// The tooltip of the scope title: a folder scope's whole path ("/" for this computer), else the
// scope's title ("全部照片", the collection's name).
QString scopeDescription(const ostrel::Scope& scope);

// The sort menu button's tooltip: "星级 · 降序".
QString sortDescription(ostrel::PhotoOrder order, bool descending);

class FilterBar : public GalleryHeader {
  Q_OBJECT

public:
  // Makes the filter panel shown in the popover, for the workspace.
  using PanelFactory = std::function<QWidget*(Workspace& workspace, QWidget* parent)>;

  explicit FilterBar(Workspace& workspace, QWidget* parent = nullptr);
  ~FilterBar() override;

  // The bar of the window content: its search focus and popover follow the view's `searching`
  // and `showingFilters` both ways, and the view's search requests focus the field.
  static FilterBar* forView(Workspace& workspace, LibraryView& view, QWidget* parent);

  // The popover's content; by default the PhotoFilterPanel.
  void setPanelFactory(PanelFactory factory);
  // Asked whenever the bar is shown: true makes the search field take the focus (a search
  // asked for while the develop screen was open).
  void setSearchRequest(std::function<bool()> take);

  bool searching() const;
  void setSearching(bool searching);
  bool showingFilters() const { return !popover_.isNull(); }
  void setShowingFilters(bool showing);

  // The parts, for tests and for the window's focus action.
  ElidedLabel* scopeTitle() const { return title_; }
  QLabel* countLabel() const { return count_; }
  QToolButton* sortButton() const { return sort_; }
  QMenu* sortMenu() const { return sortMenu_; }
  QToolButton* filterButton() const { return filter_; }
  SearchBox* searchBox() const { return search_; }
  SearchField* searchField() const;
  QSlider* sizeSlider() const { return slider_; }
  FilterPopover* popover() const { return popover_; }

Q_SIGNALS:
  void searchingChanged(bool searching);
  void showingFiltersChanged(bool showing);

protected:
  void showEvent(QShowEvent* event) override;

private:
  QToolButton* makeSortButton();
  QToolButton* makeFilterButton();
  QSlider* makeSlider();
  void showScope();
  void showOrder();
  void showSize();
  void pressFilter();

  Workspace& workspace_;
  // Made by makeSortButton, before the button itself is stored.
  QMenu* sortMenu_ = nullptr;
  QActionGroup* orders_ = nullptr;
  QActionGroup* directions_ = nullptr;
  ElidedLabel* title_;
  QLabel* count_;
  QToolButton* sort_;
  QToolButton* filter_;
  SearchBox* search_;
  QSlider* slider_;
  QPointer<FilterPopover> popover_;
  PanelFactory panel_;
  std::function<bool()> searchRequest_;
  bool hasFilters_ = false;
};

} // namespace pelorin
