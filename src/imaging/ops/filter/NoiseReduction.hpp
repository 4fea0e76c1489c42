#pragma once

// Edge-preserving noise reduction with optional edge sharpening, in a 3 × 3 neighbourhood:
//   L = √max(Y, 0), a cheap perceptual lightness of the linear luminance Y;
//   for each neighbour q of p: w_q = s_q · max(0, 1 − |L_q − L_p| / noiseLevel), with spatial
//   weights s = (1 2 1; 2 4 2; 1 2 1), so neighbours that differ by less than the noise level
//   are averaged and larger differences (edges) are left alone;
//   smooth = Σ w_q · q / Σ w_q (all four premultiplied channels);
//   edge = 1 − (Σ w_q − 4) / 12, the share of the neighbourhood seen as an edge;
//   out = smooth + sharpness · edge · (p − B(p)), B the binomial 3 × 3 blur.
// Halo: one pixel. Noise level ≤ 0 turns the smoothing off; both off returns the input. The
// platform's defaults are noise level 0.02 and sharpness 0.4.

#include "imaging/Image.hpp"

namespace imaging {

Image noiseReduction(const Image& input, double noiseLevel = 0.02, double sharpness = 0.4);

} // namespace imaging
