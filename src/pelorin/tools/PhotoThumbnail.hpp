#pragma once

// One photo's thumbnail as the grid shows it, as a widget of its own: loaded through the
// thumbnail cache (its image with the photo's recipe), drawn on the rounded tile, unselected and
// compact (no raw or edited badge; the offline badge when the original is missing).

#include "ostrel/model/Models.hpp"

#include <QWidget>
#include <memory>

namespace pelorin {

class Clock;
class PreviewCache;
template <class T> class PreviewMemory;
class ThumbnailLoader;

class PhotoThumbnail final : public QWidget {
  Q_OBJECT

public:
  PhotoThumbnail(ostrel::Photo photo, PreviewCache& cache, PreviewMemory<QImage>& memory,
                 std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
  ~PhotoThumbnail() override;

  // The image drawn now; null until the cache has answered.
  QImage image() const;
  // Loads asked of the cache and not answered yet.
  int loading() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  ostrel::Photo photo_;
  std::unique_ptr<ThumbnailLoader> loader_;
};

} // namespace pelorin
