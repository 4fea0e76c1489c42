#pragma once

// Turns and mirrors an image upright by an EXIF / image-property orientation (1…8), as the
// platform's "apply orientation" does: 1 unchanged, 2 mirrored left-right, 3 turned 180°, 4
// mirrored top-bottom, 5 transposed, 6 turned 90° clockwise, 7 transversed, 8 turned 90°
// anticlockwise. The result's extent starts at the same corner (x, y) as the input's, with
// width and height swapped for 5…8. Pixels are copied exactly (integer-aligned extents). Any
// other value returns the input itself.

#include "imaging/Image.hpp"

namespace imaging {

Image oriented(const Image& input, int orientation);

// The transform `oriented` applies to a w × h extent at the origin.
AffineTransform orientationTransform(int orientation, double width, double height);

} // namespace imaging
