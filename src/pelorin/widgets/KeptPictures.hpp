#pragma once

// A few pictures of controls kept by what decides their look, so that the next control that
// looks the same blits the picture instead of stroking antialiased curves again. The most
// recently used come first; beyond `capacity` the least recently used is dropped. `Look` is a
// value with ==, holding everything the pixels depend on (size and pixel ratio included).
//
// GUI thread only.

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace pelorin {

template <class Look> class KeptPictures {
public:
  explicit KeptPictures(std::size_t capacity) : capacity_(capacity) {}

  // The picture of `look`, `size` points at `ratio` device pixels per point, drawn by
  // `draw(painter)` on a transparent ground the first time.
  template <class Draw>
  const QImage& picture(const Look& look, QSize size, qreal ratio, const Draw& draw) {
    const auto found = std::find_if(kept_.begin(), kept_.end(),
                                    [&look](const Kept& kept) { return kept.look == look; });
    if (found != kept_.end()) {
      std::rotate(kept_.begin(), found, found + 1);
      return kept_.front().picture;
    }
    QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
      QPainter painter(&picture);
      draw(painter);
    }
    if (kept_.size() == capacity_) {
      kept_.pop_back();
    }
    kept_.insert(kept_.begin(), Kept{look, std::move(picture)});
    return kept_.front().picture;
  }

private:
  struct Kept {
    Look look;
    QImage picture;
  };

  std::size_t capacity_;
  std::vector<Kept> kept_;
};

} // namespace pelorin
