// Region bookkeeping shared by all nodes: clipping a request to the extent, clearing the rest.

#include "imaging/Node.hpp"

#include <cstring>

namespace imaging {

void TileView::clear() const {
  for (int y = rect.y0; y < rect.y1; ++y) {
    // Cleared row by row because stride may exceed the width when the view is part of a larger
    // buffer; the floats between rows are not this view's.
    std::memset(row(y), 0, sizeof(float) * 4 * static_cast<std::size_t>(rect.width()));
  }
}

// storage_ is declared before view_, so it exists when view_ takes its pointer.
TileBuffer::TileBuffer(const PixelRect& rect)
    : storage_(static_cast<std::size_t>(rect.area()) * 4), view_{rect, storage_.data(),
                                                                 std::ptrdiff_t{rect.width()} * 4} {
}

Node::Node(const Extent& extent) : extent_(extent), pixelExtent_(PixelRect::covering(extent)) {}

Node::~Node() = default;

// By default an output pixel needs just the same input pixel; a node that reads neighbours or
// moves pixels must override this.
PixelRect Node::regionOfInterest(int /*index*/, const PixelRect& out) const {
  return out;
}

void Node::fill(const TileView& dst) const {
  const PixelRect inside = dst.rect.intersected(pixelExtent_);
  if (inside.isEmpty()) {
    dst.clear();
    return;
  }
  if (inside == dst.rect) {
    render(dst);
    return;
  }
  // Clear the bands outside the extent, then render the inside.
  for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
    float* row = dst.row(y);
    if (y < inside.y0 || y >= inside.y1) {
      std::memset(row, 0, sizeof(float) * 4 * static_cast<std::size_t>(dst.rect.width()));
      continue;
    }
    // For dst columns 0 to 10 and inside 2 to 7, this clears two pixels on the left and three on
    // the right.
    std::memset(row, 0, sizeof(float) * 4 * static_cast<std::size_t>(inside.x0 - dst.rect.x0));
    std::memset(dst.at(inside.x1, y), 0,
                sizeof(float) * 4 * static_cast<std::size_t>(dst.rect.x1 - inside.x1));
  }
  // The sub-view shares dst's memory and stride, so render writes in place.
  render(dst.sub(inside));
}

} // namespace imaging
