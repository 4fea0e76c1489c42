// Chebyshev fits of a power over one octave.

#include "imaging/color/OctavePower.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace imaging {

// Samples m^p at degree + 1 Chebyshev nodes, gets the series through them and expands it into
// powers of s. The result has degree + 1 coefficients, the constant first, as octavePowerAt
// expects.
std::vector<float> fitOctavePower(double p, int degree) {
  const int terms = degree + 1;
  std::vector<double> values(static_cast<std::size_t>(terms));
  for (int j = 0; j < terms; ++j) {
    const double s = std::cos(std::numbers::pi * (j + 0.5) / terms);
    // (s + 3) / 2 undoes s = 2m − 3: s = −1 is m = 1 and s = 1 is m = 2.
    values[static_cast<std::size_t>(j)] = std::pow((s + 3) / 2, p);
  }
  // Chebyshev coefficients c_k = (2/N) Σ_j f(s_j)·T_k(s_j), halved for k = 0.
  std::vector<double> series(static_cast<std::size_t>(terms));
  for (int k = 0; k < terms; ++k) {
    double sum = 0;
    for (int j = 0; j < terms; ++j) {
      sum +=
          values[static_cast<std::size_t>(j)] * std::cos(std::numbers::pi * k * (j + 0.5) / terms);
    }
    series[static_cast<std::size_t>(k)] = sum * 2 / terms / (k == 0 ? 2 : 1);
  }
  // Σ c_k·T_k in powers of s, with T_0 = 1, T_1 = s and T_{k+1} = 2s·T_k − T_{k−1}.
  std::vector<double> result(static_cast<std::size_t>(terms));
  // Each vector holds one polynomial's coefficients by power of s; current starts as T_0 and
  // previous as zero.
  std::vector<double> previous(static_cast<std::size_t>(terms)), current(previous);
  current[0] = 1;
  for (int k = 0; k < terms; ++k) {
    for (int i = 0; i < terms; ++i) {
      result[static_cast<std::size_t>(i)] +=
          series[static_cast<std::size_t>(k)] * current[static_cast<std::size_t>(i)];
    }
    std::vector<double> next(static_cast<std::size_t>(terms));
    for (int i = 0; i < terms; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // The recurrence would give 2s from T_0, so T_1 = s is set directly. From k = 1 it holds:
      // T_2 gets −1 at power 0 and 2 at power 2.
      if (k == 0) {
        next[at] = i == 1 ? 1 : 0;
        continue;
      }
      next[at] = (i > 0 ? 2 * current[at - 1] : 0) - previous[at];
    }
    previous = current;
    current = next;
  }
  // Rounded only here, so that the sums above keep double precision.
  std::vector<float> coefficients(result.size());
  std::transform(result.begin(), result.end(), coefficients.begin(),
                 [](double c) { return static_cast<float>(c); });
  return coefficients;
}

double octavePowerError(const std::vector<float>& c, double p) {
  double worst = 0;
  for (int i = 0; i <= 4096; ++i) {
    const float m = 1.0f + static_cast<float>(i) / 4096.0f * 0x1.fffffep-1f;
    const double exact = std::pow(static_cast<double>(m), p);
    // Both operations are exact in float for these m, so the measured error comes from the
    // coefficients and Horner's rule, not from s.
    const float s = (m + m) - 3.0f;
    worst = std::max(worst, std::fabs(octavePowerAt(c, s) - exact) / exact);
  }
  return worst;
}

} // namespace imaging
