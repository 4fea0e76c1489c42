// Fills a region with one premultiplied colour.

#include "imaging/leaves/ConstantColor.hpp"

namespace imaging {

// Premultiplies the colour once at construction, so that rendering only repeats four stored floats
// over the region.
ConstantColor::ConstantColor(const Color& color, const Extent& extent)
    : Node(extent), pixel_{color.red * color.alpha, color.green * color.alpha,
                           color.blue * color.alpha, color.alpha} {}

void ConstantColor::render(const TileView& dst) const {
  for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
    float* row = dst.row(y);
    for (int i = 0; i < dst.rect.width() * 4; ++i) {
      // i & 3 cycles through the channels: i = 6 gives 2, the second pixel's blue.
      row[i] = pixel_[i & 3];
    }
  }
}

} // namespace imaging
