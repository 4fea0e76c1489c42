// Lanczos-3 weights, summed and normalised in double precision.

#include "imaging/LanczosKernel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace imaging {

double lanczos3(double x) {
  // At zero the quotient below would be 0/0, so its limit is returned.
  if (x == 0) {
    return 1;
  }
  if (std::fabs(x) >= 3) {
    return 0;
  }
  const double px = std::numbers::pi * x;
  // sinc(x)·sinc(x/3) with both denominators merged: px · (px/3) is px²/3, hence the factor 3.
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

LanczosAxis::LanczosAxis(double scale) : scale_(scale), step_(std::min(scale, 1.0)) {}

// At scale 0.5, output 0 has centre 0.5 and support 6, so the window runs from -5 to 7
// (exclusive), 12 taps. It can start below 0, so callers must cut it to the input.
int LanczosAxis::first(int o) const {
  return static_cast<int>(std::ceil(centre(o) - support()));
}

int LanczosAxis::last(int o) const {
  return static_cast<int>(std::floor(centre(o) + support())) + 1;
}

bool LanczosAxis::weights(int o, int first, int last, float* weights) const {
  const double c = centre(o);
  std::vector<double> raw(static_cast<std::size_t>(std::max(0, last - first)));
  double sum = 0;
  for (int j = first; j < last; ++j) {
    raw[static_cast<std::size_t>(j - first)] = lanczos3((j - c) * step_);
    sum += raw[static_cast<std::size_t>(j - first)];
  }
  // An empty range also ends here, before any division by zero.
  if (sum == 0) {
    return false;
  }
  for (std::size_t k = 0; k < raw.size(); ++k) {
    weights[k] = static_cast<float>(raw[k] / sum);
  }
  return true;
}

} // namespace imaging
