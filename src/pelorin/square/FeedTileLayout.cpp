/*
 * Computes the whole grid once, in the constructor, and answers geometry queries from the stored
 * result. Column count and tile width come first, then one byline flag per card, then row tops and
 * heights, since each step reads the ones before it. The cards themselves are not kept, so changed
 * cards or another width need a new layout. Hit testing goes through tilesIn to narrow the grid to
 * a row before it tests single tiles.
 */
#include "pelorin/square/FeedTileLayout.hpp"

#include "pelorin/cloud/FeedCard.hpp"

#include <algorithm>
#include <cmath>

namespace pelorin {

FeedTileLayout::FeedTileLayout(double width, std::span<const FeedCard> cards, double titleLine,
                               double bylineLine)
    : titleLine_(titleLine), bylineLine_(bylineLine) {
  const double usable = std::max(0.0, width);
  // One gap is added to the width because n columns hold only n - 1 gaps: 460 points give 476 /
  // 238 = 2 columns of 222, while 459 give one column, capped at 340.
  columns_ = std::max(1, static_cast<int>(std::floor((usable + columnGap) /
                                                      (minColumn + columnGap))));
  tileWidth_ = std::min((usable - columnGap * (columns_ - 1)) / columns_, maxColumn);
  tileWidth_ = std::max(0.0, tileWidth_);
  bylines_.reserve(cards.size());
  for (const FeedCard& card : cards) {
    bylines_.push_back(!card.byline().empty());
  }
  const auto perRow = static_cast<std::size_t>(columns_);
  double top = 0;
  for (std::size_t first = 0; first < bylines_.size(); first += perRow) {
    double tallest = 0;
    for (std::size_t at = first; at < std::min(first + perRow, bylines_.size()); ++at) {
      tallest = std::max(tallest, tileHeight(at));
    }
    rowTops_.push_back(top);
    rowHeights_.push_back(tallest);
    top += tallest + rowGap;
  }
}

double FeedTileLayout::tileHeight(std::size_t index) const {
  // Reads bylines_ without a bounds check, so index must be below count().
  return imageHeight() + textGap + titleLine_ + (bylines_[index] ? lineGap + bylineLine_ : 0);
}

double FeedTileLayout::height() const {
  return rowTops_.empty() ? 0 : rowTops_.back() + rowHeights_.back();
}

FeedTileLayout::Rect FeedTileLayout::tile(std::size_t index) const {
  if (index >= count()) {
    return {};
  }
  const auto perRow = static_cast<std::size_t>(columns_);
  const std::size_t row = index / perRow;
  const auto column = static_cast<double>(index % perRow);
  return {column * (tileWidth_ + columnGap), rowTops_[row], tileWidth_, tileHeight(index)};
}

FeedTileLayout::Rect FeedTileLayout::image(std::size_t index) const {
  Rect area = tile(index);
  area.height = index < count() ? imageHeight() : 0;
  return area;
}

std::pair<std::size_t, std::size_t> FeedTileLayout::tilesIn(double lower, double upper) const {
  // The first row ending at or below `lower`, then every row starting at or above `upper`.
  const auto firstRow = static_cast<std::size_t>(
      std::ranges::partition_point(rowTops_, [&](double top) { return top <= lower; }) -
      rowTops_.begin());
  // Step back to the last row starting at or above `lower`; if that row has already ended, `lower`
  // lies in the gap and the next row comes first.
  std::size_t row = firstRow == 0 ? 0 : firstRow - 1;
  if (row < rowTops_.size() && rowTops_[row] + rowHeights_[row] < lower) {
    ++row;
  }
  const auto endRow = static_cast<std::size_t>(
      std::ranges::partition_point(rowTops_, [&](double top) { return top <= upper; }) -
      rowTops_.begin());
  const auto perRow = static_cast<std::size_t>(columns_);
  const std::size_t first = std::min(count(), row * perRow);
  // A band inside a gap yields an empty range: with rows 200 high at 0 and 224, the band 210 to
  // 215 gives row 1 and endRow 1.
  const std::size_t end = std::min(count(), std::max(row, endRow) * perRow);
  return {first, std::max(first, end)};
}

std::optional<std::size_t> FeedTileLayout::tileAt(double x, double y) const {
  const auto [first, end] = tilesIn(y, y);
  for (std::size_t at = first; at < end; ++at) {
    const Rect area = tile(at);
    // Right and bottom edges are exclusive, and a point beneath a tile shorter than its row hits
    // nothing.
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) {
      return at;
    }
  }
  return std::nullopt;
}

} // namespace pelorin
