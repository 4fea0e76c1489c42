#pragma once

// Stored pixels as an image, a leaf of the image graph: a codec's Bitmap or a rendered
// PixelBuffer, converted to working pixels row by row when a region is rendered (lookup tables
// for integer sRGB samples). The extent is (0, 0, width, height); stored row 0 is the top row.

#include "imaging/Bitmap.hpp"
#include "imaging/Node.hpp"
#include "imaging/PixelBuffer.hpp"

#include <memory>

namespace imaging {

class StoredPixels final : public Node {
public:
  explicit StoredPixels(SharedBitmap bitmap);
  explicit StoredPixels(std::shared_ptr<const PixelBuffer> buffer);

  bool isRowwise() const override { return true; }

protected:
  void render(const TileView& dst) const override;

private:
  struct Layout {
    std::shared_ptr<const void> owner;
    const std::byte* data;
    int width;
    int height;
    PixelFormat format;
    ColorSpace space;
  };
  static Layout layoutOf(SharedBitmap bitmap);
  static Layout layoutOf(std::shared_ptr<const PixelBuffer> buffer);
  explicit StoredPixels(Layout layout);

  Layout layout_;
};

} // namespace imaging
