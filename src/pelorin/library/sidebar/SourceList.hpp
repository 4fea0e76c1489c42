#pragma once

// The scrolling middle of the sidebar: the catalog's storage locations with their folder trees,
// and its collections. One list view over SourceListModel with a painting delegate; no row is a
// widget and nothing in it takes the keyboard focus.
//
// Clicks: a folder's chevron expands or collapses it (written to `Workspace::expandedFolders`);
// a row shows its folder or collection (nothing while a crop is open or the workspace cannot
// interact); the reveal button beside "存储位置" expands every folder above the hidden current
// folder. The right button on a folder below a volume root offers "扫描新增照片…".
//
// Scrolling is never animated: when the list comes on screen it centres the current folder or
// collection (unless it is hidden in a collapsed branch), and when a hidden current folder comes
// into view it is centred.

#include "pelorin/library/sidebar/SourceListDelegate.hpp"

#include <QListView>
#include <QVariantAnimation>
#include <optional>
#include <string>

class QMenu;

namespace pelorin {

class HoverHighlight;
class SourceListModel;
class VolumeScan;
class Workspace;

class SourceList : public QListView {
  Q_OBJECT

public:
  SourceList(Workspace& workspace, VolumeScan& volumes, QWidget* parent = nullptr);

  SourceListModel& sources() const { return *model_; }
  const SourceListDelegate& delegate() const { return *delegate_; }
  // The parts of a row in viewport coordinates.
  SourceListDelegate::Parts parts(int row) const;

  // Expands every folder above `path` up to its volume root, in one change.
  void reveal(const std::string& path);
  // The context menu of a row, or null (headings, roots, collections).
  QMenu* menuFor(int row, QWidget* parent);

  // For the delegate: how far a row's selected background is faded in, and its hover.
  qreal backgroundLevel(int row) const;
  void paintHover(QPainter& painter, int row, const QRectF& item) const;

protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

private:
  // What a point of the viewport hits.
  struct Target {
    enum class Part { none, disclosure, item, reveal };
    int row = -1;
    Part part = Part::none;
    bool operator==(const Target&) const = default;
  };
  Target targetAt(QPoint point) const;
  void activate(const Target& target);
  void centre(int row);
  void centreCurrent();
  void moveSelection(std::optional<int> from, std::optional<int> to);
  void setHovered(int row);

  Workspace& workspace_;
  SourceListModel* model_;
  SourceListDelegate* delegate_;
  HoverHighlight* hover_;
  int hoveredRow_ = -1;
  std::optional<Target> pressed_;
  // The selected background moving from one row to another.
  QVariantAnimation fade_;
  std::optional<int> fadingOut_;
  // The scroll position held across a rebuild of the rows.
  int keptScroll_ = 0;
};

} // namespace pelorin
