// Stored samples → working pixels, pulled one row at a time.

#include "imaging/leaves/StoredPixels.hpp"

#include "imaging/Error.hpp"
#include "imaging/SampleConversion.hpp"

namespace imaging {

namespace {

// Reduces either kind of stored picture to one Layout, from which the private constructor takes
// the node's extent. The layoutOf overloads reject a null or undersized source before its pointer
// is kept, so rendering does no checks of its own. render then finds the stored row for each y and
// has decodePixels convert the requested span straight into the tile.
PixelFormat formatOf(SampleFormat format) {
  switch (format) {
  case SampleFormat::U8:
    return PixelFormat::RGBA8;
  case SampleFormat::U16:
    return PixelFormat::RGBA16;
  case SampleFormat::F32:
    return PixelFormat::RGBAf;
  }
  return PixelFormat::RGBA8;
}

void checkSize(int width, int height, std::size_t bytes, std::size_t pixelBytes) {
  // The signs are tested first, as a negative size would wrap to a huge number in the unsigned
  // product. Rows are taken as packed without padding: 3 × 2 pixels of 4 bytes need 24; a longer
  // buffer passes.
  if (width <= 0 || height <= 0 ||
      bytes < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * pixelBytes) {
    throw ImagingError("pixel buffer smaller than its size says");
  }
}

} // namespace

StoredPixels::StoredPixels(SharedBitmap bitmap) : StoredPixels(layoutOf(std::move(bitmap))) {}

StoredPixels::StoredPixels(std::shared_ptr<const PixelBuffer> buffer)
    : StoredPixels(layoutOf(std::move(buffer))) {}

StoredPixels::StoredPixels(Layout layout)
    : Node(Extent{0, 0, static_cast<double>(layout.width), static_cast<double>(layout.height)}),
      layout_(std::move(layout)) {}

StoredPixels::Layout StoredPixels::layoutOf(SharedBitmap bitmap) {
  if (!bitmap) {
    throw ImagingError("no bitmap");
  }
  checkSize(bitmap->width, bitmap->height, bitmap->data.size(),
            Bitmap::channels * bitmap->bytesPerSample());
  const auto space = bitmap->encoding == Encoding::SRGB ? ColorSpace::SRGB : ColorSpace::LinearSRGB;
  // Everything is read out before the return, whose first initialiser moves the pointer away and
  // leaves it null. The raw pointer stays valid because the layout's owner keeps the same bitmap
  // alive.
  const std::byte* data = bitmap->data.data();
  const int width = bitmap->width, height = bitmap->height;
  const auto format = formatOf(bitmap->format);
  return {std::move(bitmap), data, width, height, format, space};
}

StoredPixels::Layout StoredPixels::layoutOf(std::shared_ptr<const PixelBuffer> buffer) {
  if (!buffer) {
    throw ImagingError("no pixel buffer");
  }
  checkSize(buffer->width, buffer->height, buffer->data.size(), bytesPerPixel(buffer->format));
  const std::byte* data = buffer->data.data();
  const int width = buffer->width, height = buffer->height;
  const auto format = buffer->format;
  const auto space = buffer->colorSpace;
  return {std::move(buffer), data, width, height, format, space};
}

void StoredPixels::render(const TileView& dst) const {
  const Layout& l = layout_;
  const std::size_t pixelBytes = bytesPerPixel(l.format);
  const std::size_t rowBytes = pixelBytes * static_cast<std::size_t>(l.width);
  for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
    // Here y grows upwards while stored rows run downwards: with height 4, y = 0 reads row 3 and y
    // = 3 reads row 0.
    const std::byte* row = l.data + rowBytes * static_cast<std::size_t>(l.height - 1 - y);
    decodePixels(row + pixelBytes * static_cast<std::size_t>(dst.rect.x0), l.format, l.space,
                 dst.rect.width(), dst.row(y));
  }
}

} // namespace imaging
