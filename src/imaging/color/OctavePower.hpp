#pragma once

// Polynomials for a power over one octave: m^p for 1 ≤ m < 2, in s = 2m − 3 (−1 ≤ s < 1), by
// Chebyshev interpolation of the exact power in double precision, turned into coefficients of
// s^0 … s^degree and rounded to floats. Kernels evaluate them by Horner's rule in single
// precision (octavePowerAt is that evaluation, for one value). The fit is close for powers of
// small magnitude (degree 7 within 4e-8 for p = 1/2.4) and slow to converge for large negative
// ones, so callers check the error of what they got (octavePowerError).

#include <vector>

namespace imaging {

std::vector<float> fitOctavePower(double p, int degree);

// Σ c[k]·s^k in single precision, from the highest power down.
inline float octavePowerAt(const std::vector<float>& c, float s) {
  float sum = c.back();
  for (auto k = c.size() - 1; k-- > 0;) {
    sum = sum * s + c[k];
  }
  return sum;
}

// The largest relative error of octavePowerAt against m^p, over 4,097 evenly spaced m.
double octavePowerError(const std::vector<float>& c, double p);

} // namespace imaging
