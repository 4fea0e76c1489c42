#pragma once

// The list of a tool sheet: rows on the inset surface in a vertical scroll area, made on demand.
// A catalog can give thousands of duplicate groups or sidecar rows, and a widget per row costs
// time to make and lay out, so rows are made in chunks: the first chunk at once, the next ones
// as the user scrolls near the end of what exists. Row `index` is always made before row
// `index + 1`, so what a row shows never depends on how far the user scrolled.

#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class RowList : public QWidget {
  Q_OBJECT

public:
  // Makes row `index` with `parent` as its parent.
  using MakeRow = std::function<QWidget*(std::size_t index, QWidget* parent)>;

  explicit RowList(QWidget* parent = nullptr);

  // Replaces the rows with `count` rows made by `make`.
  void setRows(std::size_t count, MakeRow make);
  std::size_t count() const { return count_; }
  // How many rows have been made so far.
  std::size_t made() const { return made_; }
  // Makes every row up to and including `index` (for tests and keyboard travel).
  void makeThrough(std::size_t index);
  QWidget* row(std::size_t index) const;

  static constexpr std::size_t chunk = 120;

private:
  void makeMore();
  void followScroll();

  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* stack_ = nullptr;
  MakeRow make_;
  std::size_t count_ = 0;
  std::size_t made_ = 0;
  std::vector<QWidget*> rows_;
};

} // namespace pelorin
