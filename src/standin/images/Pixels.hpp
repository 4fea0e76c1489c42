#pragma once

// Packed 8-bit RGB pictures in memory, and the two things the stand-in does to them: shrinking
// by area averaging (each output pixel the mean of the input area it covers) and turning a
// picture upright by its EXIF orientation.

#include <vector>

namespace standin {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels; // width × height × 3, rows top to bottom
};

// `image` shrunk to `width` × `height` (each at most the image's own).
RgbImage shrink(const RgbImage& image, int width, int height);

// `image` as shown under EXIF `orientation` (1 to 8; anything else is taken as 1): orientation 6
// turns it a quarter clockwise, 8 a quarter anticlockwise, 3 half a turn, 2, 4, 5 and 7 mirror.
RgbImage orient(const RgbImage& image, int orientation);

// The orientation that undoes `orientation`: stored under the result, `orient` shows the image
// given.
int inverseOrientation(int orientation);

// The overall look of a picture, each from 0 to 1: mean brightness (Rec. 601 luma), contrast
// (the luma's standard deviation, doubled and capped at 1) and saturation (the mean spread of a
// pixel's channels). A picture without pixels is mid-grey.
struct Tone {
  double brightness = 0.5;
  double contrast = 0;
  double saturation = 0;
};
Tone toneOf(const RgbImage& image);

// The size of a `width` × `height` picture fitted into `longEdge` on its long side (unchanged
// when it fits already; never below 1).
struct FittedSize {
  int width = 0;
  int height = 0;
};
FittedSize fitInto(int width, int height, int longEdge);

} // namespace standin
