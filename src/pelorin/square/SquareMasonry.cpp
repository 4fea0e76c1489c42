/*
 * Places cards one by one in the shortest of several equal columns and finds those that meet a
 * vertical band. update() feeds cards to append(), which records the card, moves its column on and
 * lets addStrips() extend the index that stripStart() reads for itemsIn(). A change of width
 * starts over from an empty layout; resize() does that while working out how far to scroll.
 */
#include "pelorin/square/SquareMasonry.hpp"

#include "pelorin/cloud/FeedCard.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace pelorin {

SquareMasonry::SquareMasonry(double width) : width_(width) {
  // std::round takes halves away from zero: 409 points make (409 + 14) / 282 = 1.5, two columns.
  const double rounded = std::round((width + gutter) / pitch);
  const int columns = rounded > 1 ? static_cast<int>(rounded) : 1;
  // The gutters come off first and the rest is shared out: at 409 points, (409 - 14) / 2 = 197.5
  // for a column.
  columnWidth_ = (width - gutter * (columns - 1)) / columns;
  nextY_.assign(static_cast<std::size_t>(columns), 0.0);
}

void SquareMasonry::append(double ratio, bool byline) {
  std::size_t column = 0;
  for (std::size_t index = 1; index < nextY_.size(); ++index) {
    if (nextY_[index] < nextY_[column]) {
      column = index;
    }
  }
  const Frame image{.x = (columnWidth_ + gutter) * static_cast<double>(column),
                    .y = nextY_[column],
                    .width = columnWidth_,
                    .height = columnWidth_ / ratio};
  // At a column width of 268, a square card with a byline ends at 268 + 25 + 18 = 311, and its
  // column goes on at 329.
  const double bottom = image.bottom() + titleLine + (byline ? bylineLine : 0);
  assert(placed_.empty() || placed_.back().y <= image.y);
  placed_.push_back({.x = image.x, .y = image.y, .height = image.height, .bottom = bottom});
  nextY_[column] = bottom + gap;
  height_ = std::max(height_, bottom);
  // Needs placed_ and height_ already updated, since it points new strips at the card placed last.
  addStrips();
  tallest_ = std::max(tallest_, bottom - image.y);
}

void SquareMasonry::update(double width, std::span<const FeedCard> cards) {
  if (width != width_) {
    *this = SquareMasonry(width);
  }
  if (!(width > 0)) {
    return;
  }
  placed_.reserve(cards.size());
  for (std::size_t index = placed_.size(); index < cards.size(); ++index) {
    append(cards[index].aspectRatio(), !cards[index].byline().empty());
  }
}

std::optional<double> SquareMasonry::resize(double width, std::span<const FeedCard> cards,
                                            double visibleTop, double visibleHeight) {
  const double lower = visibleTop;
  const double upper = visibleTop + visibleHeight;
  const std::vector<Item> hits = itemsIn(lower, upper);
  if (hits.empty()) {
    update(width, cards);
    return std::nullopt;
  }
  const Item* anchor = &hits.front();
  for (const Item& hit : hits) {
    if (std::abs(hit.image.y - lower) < std::abs(anchor->image.y - lower)) {
      anchor = &hit;
    }
  }
  const int id = anchor->id;
  const double oldTop = anchor->image.y;
  update(width, cards);
  if (!(lower > 0) || id < 0 || static_cast<std::size_t>(id) >= placed_.size() ||
      !(height_ > visibleHeight)) {
    return std::nullopt;
  }
  const double newTop = placed_[static_cast<std::size_t>(id)].y;
  // With the band's top at 1000, a card moving from 950 to 1250, a new height of 3300 and 800
  // visible, this gives 1300 / 2500 = 0.52.
  const double value = (lower + newTop - oldTop) / (height_ - visibleHeight);
  // Endless heights can give infinity over infinity, and clamp would let that NaN through.
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

std::vector<SquareMasonry::Item> SquareMasonry::itemsIn(double lower, double upper) const {
  std::vector<Item> found;
  itemsIn(lower, upper, found);
  return found;
}

void SquareMasonry::addStrips() {
  if (!std::isfinite(height_)) {
    // Strips past an endless card would never end; a band below the last strip scans from it.
    return;
  }
  // At most a few strips per card (a one-column wall of tall portraits makes five): past that
  // the strips double in height, each keeping every other entry of the old.
  const double bound = 8.0 * static_cast<double>(placed_.size()) + 64;
  while (height_ * stripScale_ >= bound) {
    stripScale_ /= 2;
    for (std::size_t index = 0; 2 * index < strips_.size(); ++index) {
      // Strip k of the doubled height starts where old strip 2k did; of five strips, entries 0, 2
      // and 4 stay.
      strips_[index] = strips_[2 * index];
    }
    strips_.resize((strips_.size() + 1) / 2);
  }
  // The newest card is the first whose reach gets to each strip its bottom newly reaches.
  const auto newest = static_cast<std::uint32_t>(placed_.size() - 1);
  // A first card ending at 311 gives 311 / 256 = 1.2, so strips 0 and 1 both name it.
  while (static_cast<double>(strips_.size()) <= height_ * stripScale_) {
    strips_.push_back(newest);
  }
}

std::size_t SquareMasonry::stripStart(double y) const {
  if (!(y > 0) || strips_.empty()) {
    // Every bottom is below the wall's top.
    return 0;
  }
  const double strip = y * stripScale_;
  if (strip < static_cast<double>(strips_.size())) {
    return strips_[static_cast<std::size_t>(strip)];
  }
  return y > height_ ? placed_.size() : strips_.back();
}

void SquareMasonry::itemsIn(double lower, double upper, std::vector<Item>& into) const {
  into.clear();
  const std::size_t count = placed_.size();
  // Tops never decrease, so the first one below the band ends the scan; bottoms vary between
  // columns and are tested one by one.
  for (std::size_t index = stripStart(lower); index < count && placed_[index].y <= upper; ++index) {
    if (placed_[index].bottom >= lower) {
      into.push_back(item(index));
    }
  }
}

double SquareMasonry::unfilledHeight() const {
  if (nextY_.empty()) {
    return 0;
  }
  // The next y includes the 18 point gap, so a single column gives -18, which becomes 0.
  const double unfilled = height_ - *std::ranges::min_element(nextY_);
  return unfilled > 0 ? unfilled : 0;
}

} // namespace pelorin
