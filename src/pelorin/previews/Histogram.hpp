#pragma once

// The RGB histogram of a preview: three arrays of 256 counts (red, green, blue), counted on a
// copy of the image scaled so that its longer side is at most a limit (512 for develop
// previews, 256 for live drafts). Counts are not normalised: each array sums to the number of
// pixels of the scaled copy, and the display side scales them.

#include <QImage>
#include <array>

namespace pelorin {

using HistogramChannel = std::array<int, 256>;
using Histogram = std::array<HistogramChannel, 3>;

// The histogram of `image` counted on a copy whose longer side is at most `limit` pixels
// (scale s = min(limit / longer side, 1), each side the integer part of s times the side, at
// least 1), each of its pixels the mean of the block of source pixels it covers, in 8-bit sRGB
// with premultiplied alpha; alpha is not counted. A null image or a limit below 1 gives zero
// counts.
Histogram histogramOf(const QImage& image, int limit);

} // namespace pelorin
