#pragma once

// The bar of active filter chips under the filter bar: one removable chip per photo filter in
// force (flag, file kind, edit state, minimum rating, colour label, then capture date, camera and
// lens) and "清除筛选" at its right end. It keeps nothing of its own: every change of the
// workspace's selection rebuilds the chips from it. A chip writes its filter's "off" value
// through the selection's filter binding; "清除筛选" clears every filter and the search text.
// The window shows the bar only while the selection has photo filters (a search text alone does
// not bring it up).

#include "ostrel/browse/Selection.hpp"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;

namespace pelorin {

class FilterChip;
class FilterChipRows;
class Workspace;

// One filter in force: the chip's text, whether it is a capture filter (the second group), and
// how to switch it off.
struct ActiveFilter {
  QString text;
  bool capture = false;
  std::function<void(Workspace&)> reset;
};

// The filters in force in `selection`, in chip order.
std::vector<ActiveFilter> activeFilters(const ostrel::Selection& selection);

class ActivePhotoFilters : public QWidget {
  Q_OBJECT

public:
  explicit ActivePhotoFilters(Workspace& model, QWidget* parent = nullptr);

  // The chips of the first group (flag, format, adjustment, rating, colour) and of the second
  // (capture date, camera, lens), in order.
  const QList<FilterChip*>& attributes() const;
  const QList<FilterChip*>& capture() const;
  FilterChipRows* rows() const { return rows_; }
  QPushButton* clearButton() const { return clear_; }

private:
  void rebuild();

  Workspace& model_;
  FilterChipRows* rows_;
  QPushButton* clear_;
  // The chips shown: each text with its group.
  QStringList shown_;
};

} // namespace pelorin
