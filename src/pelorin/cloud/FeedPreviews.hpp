#pragma once

// The small pictures of one page or sheet, kept in memory so that a picture seen again there (a
// card scrolled back into view, a second card of the same photo, the placeholder of the large
// view a card opens) is drawn at once instead of downloaded again. Each page or sheet owns its
// own, which starts empty.
//
// Keyed by the text of the picture's address; costed by its decoded bytes (bytes per line ×
// height); the least recently used pictures go once the total passes 48 MiB, with no count limit,
// and a picture dearer than the whole limit is not kept. 48 MiB holds some 40 pictures of
// 680 pixels, less than a screen of timeline cards on a large display: measure before changing
// it. Memory only: photos read with the session's token must not outlive the session on disk.
//
// Safe from any thread; a picture is handed out as a QImage sharing its pixels.

#include "ostrel/base/MemoryCache.hpp"

#include <QImage>
#include <QString>
#include <cstddef>
#include <optional>

namespace pelorin {

class FeedPreviews {
public:
  static constexpr std::size_t costLimit = std::size_t{48} << 20;

  FeedPreviews();
  FeedPreviews(const FeedPreviews&) = delete;
  FeedPreviews& operator=(const FeedPreviews&) = delete;

  // The picture kept under `url`, which becomes the most recently used; none when absent.
  std::optional<QImage> find(const QString& url);
  // Keeps `image` under `url` (replacing what was there) and lets the least recently used
  // pictures go until the total is within the limit.
  void insert(const QString& url, const QImage& image);

  std::size_t count() const;
  std::size_t totalCost() const;

  // What a picture costs: its decoded bytes.
  static std::size_t costOf(const QImage& image);

private:
  ostrel::MemoryCache<QString, QImage> pictures_;
};

} // namespace pelorin
