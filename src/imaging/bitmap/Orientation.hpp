#pragma once

// Turns a bitmap upright according to an EXIF/TIFF orientation value (1–8), the way viewers read
// the tag: the value says where the stored rows' top and left sides belong.

#include "imaging/Bitmap.hpp"

namespace imaging {

// The bitmap as it should be shown for the orientation value. 1 (and any value outside 1–8)
// returns it unchanged; 5–8 swap width and height.
Bitmap applyOrientation(Bitmap bitmap, int orientation);

// The displayed size of a stored width × height under the orientation value.
inline void orientedSize(int orientation, int& width, int& height) {
  if (orientation >= 5 && orientation <= 8)
    std::swap(width, height);
}

} // namespace imaging
