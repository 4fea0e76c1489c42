/*
 * Flattens a LanczosAxis into tables: each destination index owns a slot of `stride` weights, with
 * its first source index and tap count beside it.
 */
#include "imaging/bitmap/ResampleTaps.hpp"

#include "imaging/LanczosKernel.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

ResampleTaps ResampleTaps::lanczos(int in, int out) {
  const LanczosAxis axis(static_cast<double>(out) / in);
  ResampleTaps taps;
  taps.stride = static_cast<int>(std::ceil(axis.support())) * 2 + 1;
  taps.first.resize(static_cast<std::size_t>(out));
  taps.count.resize(static_cast<std::size_t>(out));
  // Zero-filled because RowResampler::filterRow multiplies through the whole stride, past an
  // index's own count.
  taps.weights.assign(static_cast<std::size_t>(out) * static_cast<std::size_t>(taps.stride), 0.0f);
  for (int i = 0; i < out; ++i) {
    int lo = std::max(0, axis.first(i));
    // `hi` is exclusive, and the cap at lo + stride keeps the count within this index's slot.
    int hi = std::min({in, axis.last(i), lo + taps.stride});
    float* dst = taps.weights.data() + static_cast<std::size_t>(i) * taps.stride;
    if (!axis.weights(i, lo, hi, dst)) { // cannot happen for sane sizes; take the nearest sample
      lo = std::clamp(static_cast<int>(std::lround(axis.centre(i))), 0, in - 1);
      hi = lo + 1;
      dst[0] = 1.0f;
    }
    taps.first[static_cast<std::size_t>(i)] = lo;
    taps.count[static_cast<std::size_t>(i)] = hi - lo;
  }
  return taps;
}

} // namespace imaging
