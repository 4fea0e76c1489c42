#pragma once

// The photo grid's geometry, computed rather than measured: as many columns of at least the
// chosen cell width as fit beside the side paddings, cells stretched to share the width, each a
// thumbnail of aspect 1.44 over a caption row. Every question the grid asks (a cell's rectangle,
// the cell under a point, the rows in view, the cells a rubber band touches, the cell nearest a
// point within a band) is answered by arithmetic in constant time, whatever the photo count,
// except the band's own list of positions, which is as long as the cells it covers.

#include <QPointF>
#include <QRectF>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace pelorin {

struct GridLayout {
  static constexpr qreal sidePadding = 20;
  static constexpr qreal verticalPadding = 16;
  static constexpr qreal columnSpacing = 8;
  static constexpr qreal rowSpacing = 16;
  static constexpr qreal captionSpacing = 8;
  static constexpr qreal aspect = 1.44;

  // The layout of `count` cells in a viewport `width` wide, columns at least `minimumWidth`
  // wide, caption rows `captionHeight` high.
  static GridLayout make(qreal width, qreal minimumWidth, qreal captionHeight, std::size_t count);

  std::size_t count = 0;
  int columns = 1;
  qreal cellWidth = 0;
  qreal thumbnailHeight = 0;
  qreal cellHeight = 0;

  std::size_t rows() const { return (count + columns - 1) / columns; }
  // The content's height: the rows and paddings, at least the viewport's height, so that a
  // rubber band can start below the last row.
  qreal contentHeight(qreal viewportHeight) const;
  QRectF cell(std::size_t position) const;
  QRectF thumbnail(std::size_t position) const;
  // The cell whose rectangle contains the point (content coordinates).
  std::optional<std::size_t> positionAt(QPointF point) const;
  // The positions of the rows meeting the band of content from `top` to `bottom`, as a
  // half-open range of positions.
  std::pair<std::size_t, std::size_t> positionsBetween(qreal top, qreal bottom) const;
  // Every position whose cell meets the rectangle.
  std::vector<std::ptrdiff_t> positionsIn(const QRectF& band) const;
  // Of the cells meeting the rectangle, the one whose centre is nearest the point.
  std::optional<std::size_t> nearestIn(const QRectF& band, QPointF point) const;

private:
  // The columns or rows whose spans meet [from, to]: spans start at `origin` and repeat every
  // `pitch`, each `extent` long; clamped to [0, limit).
  static std::optional<std::pair<int, int>> spans(qreal from, qreal to, qreal origin, qreal pitch,
                                                  qreal extent, int limit);
};

} // namespace pelorin
