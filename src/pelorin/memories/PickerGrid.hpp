#pragma once

// The geometry of a picker sheet's grid: as many columns of at least `minColumnWidth` as the
// width holds, sharing it with `spacing` between them; rows `cellHeight` high with `spacing`
// between them; cells in reading order, `count` of them, the content scrolled by `scroll`.
// Cell edges are rounded to whole pixels, so neighbours never overlap or leave a gap that wanders.

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

namespace pelorin {

struct PickerGrid {
  int width = 0;
  int minColumnWidth = 1;
  int spacing = 0;
  int cellHeight = 1;
  std::size_t count = 0;
  int scroll = 0;

  int columns() const { return std::max(1, (width + spacing) / (minColumnWidth + spacing)); }

  double columnWidth() const {
    const int columns = this->columns();
    return std::max(1.0, (width - spacing * (columns - 1)) / double(columns));
  }

  // The whole content's height.
  int height() const {
    const auto columns = static_cast<std::size_t>(this->columns());
    const auto rows = static_cast<int>((count + columns - 1) / columns);
    return rows == 0 ? 0 : rows * cellHeight + (rows - 1) * spacing;
  }

  // Where the cell at `position` is drawn, in viewport coordinates.
  QRect cellRect(std::size_t position) const {
    const auto columns = static_cast<std::size_t>(this->columns());
    const auto column = static_cast<double>(position % columns);
    const auto row = static_cast<int>(position / columns);
    const double step = columnWidth() + spacing;
    const int left = static_cast<int>(std::lround(column * step));
    const int right = static_cast<int>(std::lround(column * step + columnWidth()));
    return {left, row * (cellHeight + spacing) - scroll, right - left, cellHeight};
  }

  // The cell under a viewport point; nothing in the spacing or past the last cell.
  std::optional<std::size_t> cellAt(const QPoint& point) const {
    const int y = point.y() + scroll;
    if (y < 0 || point.x() < 0) {
      return std::nullopt;
    }
    const int column = static_cast<int>(point.x() / (columnWidth() + spacing));
    if (column >= columns()) {
      return std::nullopt;
    }
    const std::size_t position =
        static_cast<std::size_t>(y / (cellHeight + spacing)) * static_cast<std::size_t>(columns()) +
        static_cast<std::size_t>(column);
    if (position >= count || !cellRect(position).contains(point)) {
      return std::nullopt;
    }
    return position;
  }

  // The positions of the rows meeting a viewport `viewHeight` high: [first, end).
  std::pair<std::size_t, std::size_t> visibleRange(int viewHeight) const {
    const auto columns = static_cast<std::size_t>(this->columns());
    const auto firstRow = static_cast<std::size_t>(std::max(0, scroll / (cellHeight + spacing)));
    const auto endRow =
        static_cast<std::size_t>(std::max(0, (scroll + viewHeight) / (cellHeight + spacing) + 1));
    return {std::min(count, firstRow * columns), std::min(count, endRow * columns)};
  }
};

} // namespace pelorin
