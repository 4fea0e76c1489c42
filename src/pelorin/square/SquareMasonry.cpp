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
  assert(items_.empty() || items_.back().image.y <= image.y);
  items_.push_back({.id = static_cast<int>(items_.size()), .image = image, .bottom = bottom});
  if (tops_.size() % block == 0) {
    sampled_.push_back(image.y);
  }
  tops_.push_back(image.y);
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
  items_.reserve(cards.size());
  tops_.reserve(cards.size());
  for (std::size_t index = items_.size(); index < cards.size(); ++index) {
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
  if (!(lower > 0) || id < 0 || static_cast<std::size_t>(id) >= items_.size() ||
      !(height_ > visibleHeight)) {
    return std::nullopt;
  }
  const double newTop = items_[static_cast<std::size_t>(id)].image.y;
  const double value = (lower + newTop - oldTop) / (height_ - visibleHeight);
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

std::vector<SquareMasonry::Item> SquareMasonry::itemsIn(double lower, double upper) const {
  std::vector<Item> found;
  itemsIn(lower, upper, found);
  return found;
}

void SquareMasonry::itemsIn(double lower, double upper, std::vector<Item>& into) const {
  into.clear();
  // No item is taller than `tallest`, so none starting above lower − tallest reaches the band.
  const double reach = lower - tallest_;
  // The first item whose image top is not above `reach` (tops never decrease): the first sample
  // not above it ends the block that holds that item.
  const std::size_t sample =
      static_cast<std::size_t>(std::ranges::lower_bound(sampled_, reach) - sampled_.begin());
  const auto first =
      tops_.begin() + static_cast<std::ptrdiff_t>(sample == 0 ? 0 : (sample - 1) * block);
  const auto last =
      tops_.begin() + static_cast<std::ptrdiff_t>(std::min(sample * block, tops_.size()));
  const std::size_t lo =
      static_cast<std::size_t>(std::lower_bound(first, last, reach) - tops_.begin());
  for (std::size_t index = lo; index < tops_.size() && tops_[index] <= upper; ++index) {
    if (items_[index].bottom >= lower) {
      into.push_back(items_[index]);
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
