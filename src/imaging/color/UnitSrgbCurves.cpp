// The unit-range sRGB polynomials, fitted once per process to the exact powers.

#include "imaging/color/UnitSrgbCurves.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace imaging {

namespace {

// The coefficients of s^0 … s^degree of the polynomial through m^p at the Chebyshev points of
// s = 2m − 3 in −1 … 1 (m from 1 to 2): the Chebyshev series, then its power form.
template <int degree>
void fitPower(double p, float* out) {
  constexpr int terms = degree + 1;
  std::array<double, terms> values{};
  for (int j = 0; j < terms; ++j) {
    const double s = std::cos(std::numbers::pi * (j + 0.5) / terms);
    values[j] = std::pow((s + 3) / 2, p);
  }
  // Chebyshev coefficients c_k = (2/N) Σ_j f(s_j)·T_k(s_j), halved for k = 0.
  std::array<double, terms> series{};
  for (int k = 0; k < terms; ++k) {
    double sum = 0;
    for (int j = 0; j < terms; ++j) {
      sum += values[j] * std::cos(std::numbers::pi * k * (j + 0.5) / terms);
    }
    series[k] = sum * 2 / terms / (k == 0 ? 2 : 1);
  }
  // Σ c_k·T_k in powers of s, with T_0 = 1, T_1 = s and T_{k+1} = 2s·T_k − T_{k−1}.
  std::array<std::array<double, terms>, terms> chebyshev{};
  chebyshev[0][0] = 1;
  chebyshev[1][1] = 1;
  for (int k = 1; k + 1 < terms; ++k) {
    for (int i = 0; i < terms; ++i) {
      if (i + 1 < terms) {
        chebyshev[k + 1][i + 1] += 2 * chebyshev[k][i];
      }
      chebyshev[k + 1][i] -= chebyshev[k - 1][i];
    }
  }
  std::array<double, terms> result{};
  for (int k = 0; k < terms; ++k) {
    for (int i = 0; i < terms; ++i) {
      result[i] += series[k] * chebyshev[k][i];
    }
  }
  for (int i = 0; i < terms; ++i) {
    out[i] = static_cast<float>(result[i]);
  }
}

IMAGING_VECTOR_CLONES
void encodeValues(const float* __restrict in, float* __restrict out, int count,
                  const UnitSrgbCurves& t) {
  for (int i = 0; i < count; i += 8) {
    float block[8] = {};
    const int n = count - i < 8 ? count - i : 8;
    std::memcpy(block, in + i, sizeof(float) * static_cast<std::size_t>(n));
    unitcurves::Float8 x;
    std::memcpy(&x, block, sizeof x);
    unitSrgbEncode(x, t);
    std::memcpy(block, &x, sizeof x);
    std::memcpy(out + i, block, sizeof(float) * static_cast<std::size_t>(n));
  }
}

IMAGING_VECTOR_CLONES
void decodeValues(const float* __restrict in, float* __restrict out, int count,
                  const UnitSrgbCurves& t) {
  for (int i = 0; i < count; i += 8) {
    float block[8] = {};
    const int n = count - i < 8 ? count - i : 8;
    std::memcpy(block, in + i, sizeof(float) * static_cast<std::size_t>(n));
    unitcurves::Float8 v;
    std::memcpy(&v, block, sizeof v);
    unitSrgbDecode(v, t);
    std::memcpy(block, &v, sizeof v);
    std::memcpy(out + i, block, sizeof(float) * static_cast<std::size_t>(n));
  }
}

} // namespace

const UnitSrgbCurves& unitSrgbCurves() {
  static const UnitSrgbCurves curves = [] {
    UnitSrgbCurves t{};
    fitPower<UnitSrgbCurves::encodeDegree>(1 / 2.4, t.encodePower);
    fitPower<UnitSrgbCurves::decodeDegree>(2.4, t.decodePower);
    for (int e = -9; e <= 0; ++e) {
      t.encodeScale[e + 9] = static_cast<float>(1.055 * std::exp2(e / 2.4));
    }
    for (int e = -4; e <= 0; ++e) {
      t.decodeScale[e + 4] = static_cast<float>(std::exp2(e * 2.4));
    }
    return t;
  }();
  return curves;
}

void unitSrgbEncode(const float* in, float* out, int count) {
  encodeValues(in, out, count, unitSrgbCurves());
}

void unitSrgbDecode(const float* in, float* out, int count) {
  decodeValues(in, out, count, unitSrgbCurves());
}

} // namespace imaging
