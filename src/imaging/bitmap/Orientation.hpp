#pragma once

// Turns a bitmap upright according to an EXIF/TIFF orientation value (1–8), the way viewers read
// the tag: the value says where the stored rows' top and left sides belong.

#include "imaging/Bitmap.hpp"

#include <cstddef>

namespace imaging {

// The bitmap as it should be shown for the orientation value. 1 (and any value outside 1–8)
// returns it unchanged; 5–8 swap width and height.
Bitmap applyOrientation(Bitmap bitmap, int orientation);

// Where each stored pixel lands in the upright picture, for writers that turn a picture while
// they make it: the stored pixel (x, y) of a stored width × height picture is the upright
// picture's pixel number origin + x·xStep + y·yStep (rows of the upright picture tightly packed).
struct OrientedPlacement {
  std::ptrdiff_t origin = 0;
  std::ptrdiff_t xStep = 1;
  std::ptrdiff_t yStep = 0;

  std::ptrdiff_t at(int x, int y) const { return origin + x * xStep + y * yStep; }
};

// The placement for the orientation value (values outside 1–8 keep the picture as stored).
OrientedPlacement orientedPlacement(int orientation, int width, int height);

// The displayed size of a stored width × height under the orientation value.
inline void orientedSize(int orientation, int& width, int& height) {
  if (orientation >= 5 && orientation <= 8)
    std::swap(width, height);
}

} // namespace imaging
