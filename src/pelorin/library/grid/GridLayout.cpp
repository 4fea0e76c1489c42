/*
 * Derives column count and cell sizes once in make(), then answers every later question from those
 * few numbers. Cells are numbered row by row, so a position splits into row and column by
 * division, and the way back is row * columns + column. Hit tests and bands treat the two axes
 * separately through spans() and then combine them. Since the last row may be short, results are
 * checked against count.
 */
#include "pelorin/library/grid/GridLayout.hpp"

#include <algorithm>
#include <cmath>

namespace pelorin {

GridLayout GridLayout::make(qreal width, qreal minimumWidth, qreal captionHeight,
                            std::size_t count) {
  GridLayout layout;
  layout.count = count;
  // Both widths are held to at least 1, so a viewport narrower than its paddings still gives one
  // column and a positive cell width.
  const qreal available = std::max<qreal>(width - 2 * sidePadding, 1);
  const qreal minimum = std::max<qreal>(minimumWidth, 1);
  // n columns have n - 1 gaps; adding one gap to the available width lets each column cost a full
  // pitch. Width 1000 and minimum 180 give 968 / 188 = 5.1, so 5 columns, each stretched to (960 -
  // 32) / 5 = 185.6.
  layout.columns = std::max(
      1, static_cast<int>(std::floor((available + columnSpacing) / (minimum + columnSpacing))));
  layout.cellWidth =
      std::max<qreal>((available - columnSpacing * (layout.columns - 1)) / layout.columns, 1);
  layout.thumbnailHeight = layout.cellWidth / aspect;
  layout.cellHeight = layout.thumbnailHeight + captionSpacing + captionHeight;
  return layout;
}

qreal GridLayout::contentHeight(qreal viewportHeight) const {
  const std::size_t rowCount = rows();
  // The empty grid is separate because rowCount - 1 is unsigned and would wrap.
  const qreal height =
      rowCount == 0 ? 2 * verticalPadding
                    : 2 * verticalPadding + rowCount * cellHeight + (rowCount - 1) * rowSpacing;
  return std::max(height, viewportHeight);
}

QRectF GridLayout::cell(std::size_t position) const {
  const auto row = static_cast<qreal>(position / columns);
  const auto column = static_cast<qreal>(position % columns);
  return {sidePadding + column * (cellWidth + columnSpacing),
          verticalPadding + row * (cellHeight + rowSpacing), cellWidth, cellHeight};
}

QRectF GridLayout::thumbnail(std::size_t position) const {
  QRectF rect = cell(position);
  rect.setHeight(thumbnailHeight);
  return rect;
}

// The point is passed as a range of zero length, so a point in a gap meets no span. With 12 cells
// in 5 columns, the empty slots 12 to 14 of the last row pass that test and fail the one against
// count.
std::optional<std::size_t> GridLayout::positionAt(QPointF point) const {
  const auto column =
      spans(point.x(), point.x(), sidePadding, cellWidth + columnSpacing, cellWidth, columns);
  const auto row = spans(point.y(), point.y(), verticalPadding, cellHeight + rowSpacing, cellHeight,
                         static_cast<int>(rows()));
  if (!column || !row) {
    return std::nullopt;
  }
  const std::size_t position = static_cast<std::size_t>(row->first) * columns + column->first;
  if (position >= count) {
    return std::nullopt;
  }
  return position;
}

std::pair<std::size_t, std::size_t> GridLayout::positionsBetween(qreal top, qreal bottom) const {
  const qreal pitch = cellHeight + rowSpacing;
  const auto rowCount = static_cast<qreal>(rows());
  // Clamped before the unsigned conversion, as content above the first row gives -1. Unlike
  // spans(), this counts the gap below a row as part of the row.
  const qreal first = std::clamp(std::floor((top - verticalPadding) / pitch), 0.0, rowCount);
  const qreal last = std::clamp(std::floor((bottom - verticalPadding) / pitch) + 1, 0.0, rowCount);
  const auto from = std::min(static_cast<std::size_t>(first) * columns, count);
  const auto to = std::min(static_cast<std::size_t>(last) * columns, count);
  // Keeps the range empty rather than reversed if `bottom` lies above `top`.
  return {from, std::max(from, to)};
}

std::optional<std::pair<int, int>> GridLayout::spans(qreal from, qreal to, qreal origin,
                                                     qreal pitch, qreal extent, int limit) {
  if (limit <= 0) {
    return std::nullopt;
  }
  // The first span ending at or after `from`, the last starting at or before `to`.
  const qreal firstIndex = std::ceil((from - origin - extent) / pitch);
  const qreal lastIndex = std::floor((to - origin) / pitch);
  // `first` may reach limit and `last` may fall to -1, so a range wholly beyond either end stays
  // empty instead of snapping to the edge. With origin 20, pitch 193.6 and extent 185.6, the point
  // 210 gives first 1 and last 0: it lies in the gap after column 0.
  const int first = static_cast<int>(std::clamp(firstIndex, 0.0, static_cast<qreal>(limit)));
  const int last = static_cast<int>(std::clamp(lastIndex, -1.0, static_cast<qreal>(limit - 1)));
  if (first > last) {
    return std::nullopt;
  }
  return std::pair{first, last};
}

// Positions come out in ascending order, row by row.
std::vector<std::ptrdiff_t> GridLayout::positionsIn(const QRectF& band) const {
  std::vector<std::ptrdiff_t> positions;
  const auto columnRange =
      spans(band.left(), band.right(), sidePadding, cellWidth + columnSpacing, cellWidth, columns);
  const auto rowRange = spans(band.top(), band.bottom(), verticalPadding, cellHeight + rowSpacing,
                              cellHeight, static_cast<int>(rows()));
  if (!columnRange || !rowRange) {
    return positions;
  }
  for (int row = rowRange->first; row <= rowRange->second; ++row) {
    for (int column = columnRange->first; column <= columnRange->second; ++column) {
      const std::size_t position = static_cast<std::size_t>(row) * columns + column;
      if (position < count) {
        positions.push_back(static_cast<std::ptrdiff_t>(position));
      }
    }
  }
  return positions;
}

std::optional<std::size_t> GridLayout::nearestIn(const QRectF& band, QPointF point) const {
  const auto columnRange =
      spans(band.left(), band.right(), sidePadding, cellWidth + columnSpacing, cellWidth, columns);
  const auto rowRange = spans(band.top(), band.bottom(), verticalPadding, cellHeight + rowSpacing,
                              cellHeight, static_cast<int>(rows()));
  if (!columnRange || !rowRange) {
    return std::nullopt;
  }
  // Distance separates into its horizontal and vertical parts, so the nearest centre is the
  // nearest column with the nearest row; the last row may be short, so rows are tried from the
  // nearest outwards until one holds a cell in range.
  auto nearestIndex = [](qreal coordinate, qreal origin, qreal pitch, qreal extent,
                         std::pair<int, int> range) {
    // Half the extent is taken off so that rounding picks the nearest centre: with those same
    // columns x = 300 gives 187.2 / 193.6 = 0.97, so column 1.
    const qreal exact = (coordinate - origin - extent / 2) / pitch;
    return std::clamp(static_cast<int>(std::lround(exact)), range.first, range.second);
  };
  const int column =
      nearestIndex(point.x(), sidePadding, cellWidth + columnSpacing, cellWidth, *columnRange);
  const int row =
      nearestIndex(point.y(), verticalPadding, cellHeight + rowSpacing, cellHeight, *rowRange);
  // Only the last row can be short, so the row above it settles the search. With 12 cells in 5
  // columns and a band over columns 2 to 4 of rows 1 and 2, row 2 has no cell in range, and column
  // 3 gives 8 from row 1.
  for (int candidate = row; candidate >= rowRange->first; --candidate) {
    const std::size_t base = static_cast<std::size_t>(candidate) * columns;
    if (base + column < count) {
      return base + column;
    }
    if (base + columnRange->first < count) {
      return count - 1; // the short last row: its last cell is the nearest in range
    }
  }
  // Reached when the band covers nothing but empty slots of the last row.
  return std::nullopt;
}

} // namespace pelorin
