#pragma once

// Where the tiles of the cloud gallery's grid (memories and cloud photos) stand: as many columns
// as fit at least 222 points wide with 16 between them, each at most 340 wide, leading aligned;
// rows 24 apart, each as tall as its tallest tile. A tile is its image area (width ÷ 1.42 high),
// 8 points, the title line and, for a card with a byline, 4 points and the byline line.
//
// Rows are found by a binary search over their tops, so the cost of finding what a viewport
// shows does not grow with the number of cards. A plain value; coordinates in points from the
// grid's top-left corner, y growing downwards.

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pelorin {

class FeedCard;

class FeedTileLayout {
public:
  static constexpr double minColumn = 222;
  static constexpr double maxColumn = 340;
  static constexpr double columnGap = 16;
  static constexpr double rowGap = 24;
  static constexpr double imageRatio = 1.42;
  static constexpr double textGap = 8;
  static constexpr double lineGap = 4;

  struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
  };

  FeedTileLayout() = default;
  // The layout of `cards` for a grid `width` wide whose title and byline lines are that high.
  FeedTileLayout(double width, std::span<const FeedCard> cards, double titleLine,
                 double bylineLine);

  int columns() const { return columns_; }
  double tileWidth() const { return tileWidth_; }
  double imageHeight() const { return tileWidth_ / imageRatio; }
  std::size_t count() const { return bylines_.size(); }
  // The grid's height: the last row's bottom, 0 without cards.
  double height() const;

  // The whole tile of card `index`, and its image area.
  Rect tile(std::size_t index) const;
  Rect image(std::size_t index) const;
  // The tiles whose rows meet the band [lower, upper]: [first, end).
  std::pair<std::size_t, std::size_t> tilesIn(double lower, double upper) const;
  // The tile under a point, if any.
  std::optional<std::size_t> tileAt(double x, double y) const;

  bool operator==(const FeedTileLayout&) const = default;

private:
  double tileHeight(std::size_t index) const;

  int columns_ = 1;
  double tileWidth_ = 0;
  double titleLine_ = 0;
  double bylineLine_ = 0;
  std::vector<bool> bylines_;
  std::vector<double> rowTops_;
  std::vector<double> rowHeights_;
};

} // namespace pelorin
