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
  const double bottom = image.bottom() + titleLine + (byline ? bylineLine : 0);
  assert(placed_.empty() || placed_.back().y <= image.y);
  placed_.push_back({.x = image.x, .y = image.y, .height = image.height, .bottom = bottom});
  reaches_.push_back(reaches_.empty() ? bottom : std::max(reaches_.back(), bottom));
  nextY_[column] = bottom + gap;
  height_ = std::max(height_, bottom);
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
  reaches_.reserve(cards.size());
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
  const double value = (lower + newTop - oldTop) / (height_ - visibleHeight);
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

std::vector<SquareMasonry::Item> SquareMasonry::itemsIn(double lower, double upper) const {
  std::vector<Item> found;
  itemsIn(lower, upper, found);
  return found;
}

std::size_t SquareMasonry::firstReaching(double y) const {
  const std::size_t count = reaches_.size();
  if (count == 0) {
    return 0;
  }
  // Cards fill the columns evenly, so the reach grows almost in step with the index: a guess by
  // proportion lands a few cards from the answer, and the gallop from there touches a cache
  // line or two where a binary search over a long wall would miss once per halving.
  const double span = reaches_.back() - reaches_.front();
  const double fraction = span > 0 ? (y - reaches_.front()) / span : 0;
  std::size_t guess = 0;
  if (fraction >= 1) {
    guess = count - 1;
  } else if (fraction > 0) {
    guess = static_cast<std::size_t>(fraction * static_cast<double>(count - 1));
  }
  // Widen [low, high) around the guess by doubling steps until it holds the first reach not
  // above y (or touches an end), then search inside it.
  std::size_t low = guess;
  std::size_t high = guess + 1;
  std::size_t step = 1;
  if (reaches_[guess] < y) {
    low = guess + 1;
    while (high < count && reaches_[high] < y) {
      low = high + 1;
      step *= 2;
      high = std::min(guess + step, count);
    }
    high = std::min(high + 1, count);
  } else {
    while (low > 0 && !(reaches_[low - 1] < y)) {
      high = low;
      step *= 2;
      low = guess >= step ? guess - step : 0;
    }
  }
  const auto begin = reaches_.begin();
  return static_cast<std::size_t>(
      std::lower_bound(begin + static_cast<std::ptrdiff_t>(low),
                       begin + static_cast<std::ptrdiff_t>(high), y) -
      begin);
}

void SquareMasonry::itemsIn(double lower, double upper, std::vector<Item>& into) const {
  into.clear();
  // Every item before the first whose reach gets to `lower` ends above the band.
  const std::size_t count = placed_.size();
  for (std::size_t index = firstReaching(lower); index < count && placed_[index].y <= upper;
       ++index) {
    if (placed_[index].bottom >= lower) {
      into.push_back(item(index));
    }
  }
}

double SquareMasonry::unfilledHeight() const {
  if (nextY_.empty()) {
    return 0;
  }
  const double unfilled = height_ - *std::ranges::min_element(nextY_);
  return unfilled > 0 ? unfilled : 0;
}

} // namespace pelorin
