/*
 * Delegates to the memory cache and supplies the cost it evicts by.
 */
#include "pelorin/cloud/FeedPreviews.hpp"

namespace pelorin {

FeedPreviews::FeedPreviews() : pictures_(0, costLimit) {}

std::optional<QImage> FeedPreviews::find(const QString& url) {
  return pictures_.find(url);
}

void FeedPreviews::insert(const QString& url, const QImage& image) {
  pictures_.insert(url, image, costOf(image));
}

std::size_t FeedPreviews::count() const {
  return pictures_.count();
}

std::size_t FeedPreviews::totalCost() const {
  return pictures_.totalCost();
}

// Row padding counts too: a 100 by 50 picture at 4 bytes per pixel costs 400 × 50 = 20,000.
std::size_t FeedPreviews::costOf(const QImage& image) {
  return static_cast<std::size_t>(image.bytesPerLine()) * static_cast<std::size_t>(image.height());
}

} // namespace pelorin
