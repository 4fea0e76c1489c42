#pragma once

// Saturation, brightness and contrast, in this order, on straight (un-premultiplied) colours:
//   1. saturation s: rgb ← Y + s·(rgb − Y), Y = 0.2126 r + 0.7152 g + 0.0722 b (Rec. 709
//      luminance of the linear colour), so s = 0 gives grey and s = 1 leaves the colour;
//   2. brightness b: rgb ← rgb + b;
//   3. contrast c: each channel is sRGB-encoded, v ← (v − 0.5)·c + 0.5, then decoded, so the
//      pivot is the encoded middle grey and the control acts on perceived tones as a photo
//      editor's slider does (a linear-light pivot would darken every mid-tone).
//      For 0 < c ≤ 1.5 (the develop screen's range) the three steps are one lookup in a table
//      of the composed function (color/ContrastTable.hpp), within ContrastTable::error of it
//      with the exact curves; other contrasts encode and decode by the table curves.
// The defaults s = 1, b = 0, c = 1 return the input itself; with c = 1 no encoding is done.

#include "imaging/Image.hpp"

namespace imaging {

Image colorControls(const Image& input, double saturation = 1, double brightness = 0,
                    double contrast = 1);

} // namespace imaging
