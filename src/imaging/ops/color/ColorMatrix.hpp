#pragma once

// A 3×3 colour matrix on linear colours, then each colour channel clipped to [0, alpha] (the
// range of a stored picture, premultiplied). It replays on a decoded camera raw what a change of
// its exposure and white balance would have made of the same sensor values: the raw decoder's
// output is clipped in the same way. Being linear before the clip, it works on premultiplied
// pixels directly. The identity matrix still clips.

#include "imaging/Image.hpp"

#include <array>

namespace imaging {

// `matrix` is row-major: out[r] = Σ matrix[r·3 + c] · in[c].
Image colorMatrixClipped(const Image& input, const std::array<double, 9>& matrix);

} // namespace imaging
