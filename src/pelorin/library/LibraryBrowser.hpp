#pragma once

// The browser: the sidebar column (206 wide, only while `Workspace::showSidebar`, with a divider
// drawn over its trailing edge) beside the content column, which shows the page of
// `Workspace::page` — the library page, the timeline, or the community page in the square's or
// the cloud photos' mode — made afresh on every page change and entering with the page
// transition. The sidebar slides in from and out to the leading edge over 0.16 s; under reduced
// motion it is inserted and removed at once.

#include "pelorin/workspace/DeskPage.hpp"

#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace pelorin {

class LibraryPage;
class LibraryView;
class PageTransition;
class Workspace;

class LibraryBrowser : public QWidget {
  Q_OBJECT

public:
  static constexpr int sidebarWidth = 206;
  static constexpr double sidebarDuration = 0.16;

  LibraryBrowser(Workspace& workspace, LibraryView& view, QWidget* parent = nullptr);

  // The sidebar column; its width is 0 while hidden, 206 while shown, between while moving.
  QWidget* sidebarColumn() const;
  // The sidebar part, or null while it is hidden.
  QWidget* sidebar() const { return sidebar_; }
  PageTransition* contentColumn() const { return content_; }
  // The page shown in the content column.
  QWidget* page() const;
  // The library page, or null on the other pages.
  LibraryPage* libraryPage() const;

private:
  class SidebarColumn;

  void followPage();
  void followSidebar(bool animated);
  void setColumnWidth(int width);

  Workspace& workspace_;
  LibraryView& view_;
  SidebarColumn* column_ = nullptr;
  QWidget* sidebar_ = nullptr;
  PageTransition* content_ = nullptr;
  QVariantAnimation slide_;
  bool shown_ = false;
  std::optional<DeskPage> page_;
};

} // namespace pelorin
