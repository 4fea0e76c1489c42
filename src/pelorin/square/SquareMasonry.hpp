#pragma once

// The public square's masonry layout: cards in equal columns (a column aims at 268 points, 14
// apart), each card at the foot of the shortest column, the leftmost on a tie; under every image
// 25 points for the title, 18 more with a byline, and 18 points between two cards of a column.
// All numbers are wall coordinates in points, y growing downwards.
//
// The layout only appends: loading a page places just its cards; a new width rebuilds it. Image
// tops never decrease in the order of placing (a card starts at the smallest next y, which only
// grows), so the cards meeting a band are found by one read of a strip index plus a short scan,
// whatever the wall's length. A card is kept in 32 bytes (an item's id is its index and every
// width the column width), so a band's run of cards takes two thirds of the memory that whole
// items would.
//
// A plain value; GUI thread in practice, but it holds no Qt and is safe to copy anywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelorin {

class FeedCard;

class SquareMasonry {
public:
  static constexpr double pitch = 282;
  static constexpr double gutter = 14;
  static constexpr double titleLine = 25;
  static constexpr double bylineLine = 18;
  static constexpr double gap = 18;

  struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double bottom() const { return y + height; }
    bool operator==(const Frame&) const = default;
  };

  struct Item {
    // The index of the card in the list it was placed from; also its place in the layout.
    int id = 0;
    Frame image;
    // The lower edge of the card's text lines.
    double bottom = 0;
    bool operator==(const Item&) const = default;
  };

  // An empty layout for `width` (finite): round((width + 14) / 282) columns, halves away from
  // zero, at least one.
  explicit SquareMasonry(double width = 0);

  // Places one card of `ratio` (width over height, positive and finite).
  void append(double ratio, bool byline);
  // Rebuilds for a new width, then places the cards beyond those placed; with a width of 0 or
  // less nothing is placed.
  void update(double width, std::span<const FeedCard> cards);
  // Rebuilds for `width` and answers the scroll fraction (0 to 1 of content height less the
  // visible height) that keeps the card nearest the top of `visible` (wall coordinates: top and
  // height) where it was; nothing at the top, for a band meeting no card, or when the new
  // content is not taller than the visible height.
  std::optional<double> resize(double width, std::span<const FeedCard> cards, double visibleTop,
                               double visibleHeight);

  // The items whose span from image top to `bottom` meets the closed band [lower, upper], in
  // order.
  std::vector<Item> itemsIn(double lower, double upper) const;
  // The same, appended to `into` (cleared first) to keep its storage.
  void itemsIn(double lower, double upper, std::vector<Item>& into) const;

  // How far the content reaches below the shortest column's next y; never negative.
  double unfilledHeight() const;

  double width() const { return width_; }
  double columnWidth() const { return columnWidth_; }
  const std::vector<double>& nextY() const { return nextY_; }
  double tallest() const { return tallest_; }
  double height() const { return height_; }
  // How many cards are placed.
  std::size_t count() const { return placed_.size(); }
  // The item of the card placed `index`th; `index` is below `count()`.
  Item item(std::size_t index) const {
    const Placed& kept = placed_[index];
    return {.id = static_cast<int>(index),
            .image = {.x = kept.x, .y = kept.y, .width = columnWidth_, .height = kept.height},
            .bottom = kept.bottom};
  }

  bool operator==(const SquareMasonry&) const = default;

private:
  // An item as kept: what differs between cards.
  struct Placed {
    double x = 0;
    double y = 0;
    double height = 0;
    double bottom = 0;
    bool operator==(const Placed&) const = default;
  };

  double width_ = 0;
  double columnWidth_ = 0;
  std::vector<double> nextY_;
  double tallest_ = 0;
  double height_ = 0;
  std::vector<Placed> placed_;
  // For each strip of the wall's height (256 points at first), the first item whose reach (the
  // lowest bottom of that item and all before it) gets to the strip's top. Every item before it
  // ends above the strip, so a band's scan starts at its strip's entry: one read of this small
  // array and a scan that passes over a few cards of the strip above the band's top, however long
  // the wall. A wall far taller than its cards are many (extreme ratios) gets taller strips, so
  // the array stays within a few entries per card.
  std::vector<std::uint32_t> strips_;
  // Strips per point: a power of two, so that a point's strip is found by an exact product.
  double stripScale_ = 1.0 / 256;

  // Extends `strips_` down to `height_`.
  void addStrips();
  // The index of the first item of `y`'s strip: no item before it reaches `y`.
  std::size_t stripStart(double y) const;
};

} // namespace pelorin
