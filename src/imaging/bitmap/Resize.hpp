#pragma once

// High-quality resampling of a decoded bitmap, used for reduced decodes and thumbnails before the
// pixels reach the engine.
//
// Method: a large reduction is first averaged over whole blocks of k × k source pixels (area
// reduction, k = floor(ratio / 2), so the remaining ratio stays between 2 and 4), then filtered
// separably with Lanczos-3 (sinc(x)·sinc(x/3), |x| < 3, widened by the reduction ratio). Colour is
// filtered premultiplied by alpha, so transparent pixels do not bleed their colour. Samples are
// filtered in the bitmap's own encoding (sRGB-encoded values for SRGB, linear for LinearSRGB),
// like the platform's thumbnailer. Integer formats are rounded and clamped; F32 keeps its range.

#include "imaging/Bitmap.hpp"

namespace imaging {

// The bitmap resampled to width × height (each at least 1). Same format and encoding.
Bitmap resize(const Bitmap& source, int width, int height);

// The size whose long side is at most `maxPixelSize`, keeping the aspect ratio (each side rounded
// half away from zero, at least 1). A size already within the limit is returned unchanged: never
// enlarged.
void fitWithin(int maxPixelSize, int& width, int& height);

// Resamples `bitmap` in place so that its long side is at most maxPixelSize (> 0); leaves it
// untouched when it already fits or maxPixelSize is 0.
void reduceToFit(Bitmap& bitmap, int maxPixelSize);

} // namespace imaging
