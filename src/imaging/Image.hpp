#pragma once

// An image of the engine: an immutable, cheap-to-copy handle to a node of a lazy graph (see
// Node.hpp). Operations (imaging/ops/…) return new images that share their inputs; nothing is
// computed until a Context renders a rectangle of one.
//
// Coordinates are y-up with the origin at the bottom left; an image made from a bitmap of
// w × h pixels has the extent (0, 0, w, h), its top row at y = h − 1.

#include "imaging/Bitmap.hpp"
#include "imaging/Geometry.hpp"
#include "imaging/Node.hpp"
#include "imaging/PixelBuffer.hpp"

#include <memory>

namespace imaging {

// A colour in the working space: linear sRGB primaries, straight alpha.
struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 1;
  bool operator==(const Color&) const = default;
};

class Image {
public:
  // The empty image (empty extent, renders transparent).
  Image();
  explicit Image(NodePtr node);

  // The decoded pixels of a codec (straight alpha, top row first, sRGB-encoded or linear).
  static Image fromBitmap(SharedBitmap bitmap);
  // Rendered pixels (for example a cached intermediate) in any format and colour space.
  static Image fromBuffer(std::shared_ptr<const PixelBuffer> buffer);
  // A colour without bounds (infinite extent).
  static Image constant(const Color& color);

  const Extent& extent() const { return node_->extent(); }
  const NodePtr& node() const { return node_; }
  // True when both handles share one node (the very same image).
  bool isSameAs(const Image& other) const { return node_ == other.node_; }

private:
  NodePtr node_;
};

} // namespace imaging
