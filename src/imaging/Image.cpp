// Image handles and their source constructors.

#include "imaging/Image.hpp"

#include "imaging/Error.hpp"
#include "imaging/leaves/ConstantColor.hpp"
#include "imaging/leaves/StoredPixels.hpp"

namespace imaging {

// A default handle still owns a node, one with a zero-size extent, so extent() can dereference
// node_ without a null check.
Image::Image() : node_(std::make_shared<ConstantColor>(Color{0, 0, 0, 0}, Extent{})) {}

// The check reads the member, since the move has already emptied the parameter; a null node throws
// here rather than failing later in extent().
Image::Image(NodePtr node) : node_(std::move(node)) {
  if (!node_) {
    throw ImagingError("image without a node");
  }
}

Image Image::fromBitmap(SharedBitmap bitmap) {
  return Image(std::make_shared<StoredPixels>(std::move(bitmap)));
}

Image Image::fromBuffer(std::shared_ptr<const PixelBuffer> buffer) {
  return Image(std::make_shared<StoredPixels>(std::move(buffer)));
}

Image Image::constant(const Color& color) {
  return Image(std::make_shared<ConstantColor>(color, Extent::infinite()));
}

} // namespace imaging
