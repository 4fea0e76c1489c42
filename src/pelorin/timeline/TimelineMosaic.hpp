#pragma once

// The collage of a timeline card: up to 20 photo tiles of given aspect ratios (width ÷ height)
// laid out in a rectangle as full-width rows 4 apart, with a large lead tile on the left spanning
// the first two rows for 3 tiles and for 5 or more. The tiles are shared out among the rows by the
// room left in each, and a row's widths follow the square roots of its tiles' ratios; every row's
// last tile ends at the right edge and the last row at the bottom. Layout values are rounded to
// whole points, halves away from zero.
//
// Pure: the same input always gives the same frames. The result is a fixed array, so laying a
// card out while painting allocates nothing. Usable from any thread.

#include <QRectF>
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace pelorin {

struct TimelineMosaic {
  static constexpr std::size_t maxTiles = 20;
  static constexpr double gap = 4;
  // Neither side of a collage may be less than this.
  static constexpr double minSide = 40;

  // The frames of the laid-out tiles, in tile order: frame k belongs to ratio k. Origin at the
  // collage's top-left corner, y downwards.
  struct Frames {
    std::array<QRectF, maxTiles> rects{};
    std::size_t count = 0;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const QRectF& operator[](std::size_t index) const { return rects[index]; }
    const QRectF* begin() const { return rects.data(); }
    const QRectF* end() const { return rects.data() + count; }
    bool operator==(const Frames& other) const {
      return std::equal(begin(), end(), other.begin(), other.end());
    }
  };

  // The frames of the first 20 ratios in a collage of `size`. None for no ratios, a side below
  // 40 (NaN counts as below) or an infinite side. A ratio that is not finite or not positive is
  // laid out as 1, the others held to 0.5 … 2. One ratio fills the collage. A tile squeezed out
  // of a very narrow collage by its row's gaps is 0 wide, never negative.
  static Frames frames(std::span<const double> ratios, QSizeF size);
};

} // namespace pelorin
