#pragma once

// The Lanczos-3 taps of one axis of a resampling, as the bitmap resamplers use them: for every
// destination index the first source index, the number of taps and their weights. Taps past the
// source's edges are dropped and the rest renormalised. Shared by the whole-bitmap resize and the
// row-by-row resampler of reduced decodes, so that both filter alike.

#include <vector>

namespace imaging {

struct ResampleTaps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights; // `stride` per destination index
  int stride = 0;             // the most taps any destination index has

  // The taps that take `in` samples to `out` (both at least 1).
  static ResampleTaps lanczos(int in, int out);

  // The last source index destination `i` reads.
  int last(int i) const {
    return first[static_cast<std::size_t>(i)] + count[static_cast<std::size_t>(i)] - 1;
  }
  const float* weightsOf(int i) const {
    return weights.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride);
  }
};

} // namespace imaging
