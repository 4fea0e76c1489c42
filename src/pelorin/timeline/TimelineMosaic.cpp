/*
 * Splits a collage into picture tiles, given each picture's width-to-height ratio. A single tile
 * fills the area; with three, or with five or more, the first becomes a lead tile at the left
 * across the top two rows. The rest are first counted out to rows by free width, then placed row
 * by row in input order, so the counts must be final before any rectangle is made.
 */
#include "pelorin/timeline/TimelineMosaic.hpp"

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

constexpr std::size_t maxRows = 4;

// The width bounds of the lead tile, as fractions of the collage's width, by tile count.
struct LeadBounds {
  double lower;
  double upper;
};

LeadBounds leadBounds(std::size_t count) {
  if (count == 3) {
    return {0.46, 0.64};
  }
  if (count <= 7) {
    return {0.36, 0.54};
  }
  if (count <= 13) {
    return {0.27, 0.44};
  }
  return {0.23, 0.36};
}

std::size_t rowCount(std::size_t count) {
  if (count == 2) {
    return 1;
  }
  if (count <= 7) {
    return 2;
  }
  return count <= 13 ? 3 : 4;
}

// An unusable ratio counts as square. The clamp keeps every weight positive, so a row's total is
// never zero when divided by.
double held(double ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) {
    return 1;
  }
  return std::clamp(ratio, 0.5, 2.0);
}

} // namespace

TimelineMosaic::Frames TimelineMosaic::frames(std::span<const double> ratios, QSizeF size) {
  Frames result;
  const double width = size.width();
  const double height = size.height();
  // Written so that a NaN side fails the test.
  if (ratios.empty() || !(std::min(width, height) >= minSide) || !std::isfinite(width) ||
      !std::isfinite(height)) {
    return result;
  }
  const std::size_t count = std::min(ratios.size(), maxTiles);
  std::array<double, maxTiles> values{};
  for (std::size_t k = 0; k < count; ++k) {
    values[k] = held(ratios[k]);
  }
  if (count == 1) {
    result.rects[0] = QRectF(0, 0, width, height);
    result.count = 1;
    return result;
  }

  const std::size_t rows = rowCount(count);
  const double step = (height + gap) / static_cast<double>(rows);
  std::array<double, maxRows + 1> tops{};
  for (std::size_t row = 0; row < rows; ++row) {
    tops[row] = std::round(step * static_cast<double>(row));
  }
  // The last row ends at the bottom: a gap below it would reach H + 4.
  tops[rows] = height + gap;
  std::array<double, maxRows> used{};
  std::array<std::size_t, maxRows> given{};

  std::size_t next = 0;
  if (count == 3 || count >= 5) {
    const LeadBounds bounds = leadBounds(count);
    const double leadHeight = std::round(2 * step) - gap;
    // The upper bound wins over the lower: three tiles in 600 × 400 with a square lead want 400,
    // but 0.64 × 600 gives 384.
    const double leadWidth = std::round(
        std::min(std::max(width * bounds.lower, leadHeight * values[0]), width * bounds.upper));
    result.rects[0] = QRectF(0, 0, std::max(leadWidth, 0.0), leadHeight);
    used[0] = used[1] = leadWidth + gap;
    next = 1;
  }

  // Only how many tiles each row takes; `used` stays as it is while they are shared out.
  for (std::size_t tile = next; tile < count; ++tile) {
    std::size_t best = 0;
    double bestScore = 0;
    for (std::size_t row = 0; row < rows; ++row) {
      // The 0.5 lets an empty row be scored, and ties go to the upper row. With free widths 400,
      // 400 and 600, seven tiles split 2, 2 and 3.
      const double score = (width - used[row]) / (static_cast<double>(given[row]) + 0.5);
      if (row == 0 || score > bestScore) {
        best = row;
        bestScore = score;
      }
    }
    ++given[best];
  }

  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t taken = given[row];
    if (taken == 0) {
      continue;
    }
    const double top = tops[row];
    const double bottom = tops[row + 1] - gap;
    const double available = width - used[row] - gap * static_cast<double>(taken - 1);
    double total = 0;
    for (std::size_t k = 0; k < taken; ++k) {
      total += std::sqrt(values[next + k]);
    }
    double left = used[row];
    double sum = 0;
    for (std::size_t m = 0; m < taken; ++m) {
      // Square roots soften differences: ratios 2 and 0.5 share the width 2:1, not 4:1. Edges come
      // from the running sum, so rounding errors don't add up, and the last tile ends exactly at
      // the right side.
      sum += std::sqrt(values[next + m]);
      const double right =
          m + 1 == taken
              ? width
              : std::round(used[row] + available * sum / total + gap * static_cast<double>(m));
      result.rects[next + m] = QRectF(left, top, std::max(right - left, 0.0), bottom - top);
      left = right + gap;
    }
    next += taken;
  }
  result.count = count;
  return result;
}

} // namespace pelorin
