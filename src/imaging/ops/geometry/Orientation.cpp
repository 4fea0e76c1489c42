// Orientation as an exact affine transform (entries 0 and ±1).

#include "imaging/ops/geometry/Orientation.hpp"

#include "imaging/ops/geometry/AffineTransformOp.hpp"

namespace imaging {

AffineTransform orientationTransform(int orientation, double w, double h) {
  // y-up coordinates: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
  switch (orientation) {
  case 2:
    return {-1, 0, 0, 1, w, 0}; // (w − x, y)
  case 3:
    return {-1, 0, 0, -1, w, h}; // (w − x, h − y)
  case 4:
    return {1, 0, 0, -1, 0, h}; // (x, h − y)
  case 5:
    return {0, -1, -1, 0, h, w}; // (h − y, w − x)
  case 6:
    return {0, -1, 1, 0, 0, w}; // (y, w − x)
  case 7:
    return {0, 1, 1, 0, 0, 0}; // (y, x)
  case 8:
    return {0, 1, -1, 0, h, 0}; // (h − y, x)
  default:
    return {};
  }
}

Image oriented(const Image& input, int orientation) {
  const Extent& e = input.extent();
  if (orientation < 2 || orientation > 8 || e.isEmpty() || e.isInfinite()) {
    return input;
  }
  const AffineTransform t = AffineTransform::translation(-e.x, -e.y)
                                .concatenated(orientationTransform(orientation, e.width, e.height))
                                .concatenated(AffineTransform::translation(e.x, e.y));
  return transformed(input, t);
}

} // namespace imaging
