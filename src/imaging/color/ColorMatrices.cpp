// Primaries-to-matrix derivation (the RGB→XYZ matrix whose columns are the primaries scaled
// so that RGB white maps to the white point).

#include "imaging/color/ColorMatrices.hpp"

namespace imaging {

namespace {

struct Chromaticity {
  double x;
  double y;
};

// Finds the scales s that solve primaries · s = w, then multiplies each column by its scale, so
// RGB (1, 1, 1) comes out as the white point with Y = 1. The three primaries must not lie on one
// line in (x, y), or their matrix has no inverse.
Matrix3 rgbToXyz(Chromaticity r, Chromaticity g, Chromaticity b, Chromaticity white) {
  auto column = [](Chromaticity c) { return xyzOfXy(c.x, c.y); };
  // Each column is an XYZ colour with Y = 1: sRGB red (0.64, 0.33) gives about (1.939, 1, 0.091).
  const auto cr = column(r), cg = column(g), cb = column(b), w = column(white);
  const Matrix3 primaries{cr[0], cg[0], cb[0], cr[1], cg[1], cb[1], cr[2], cg[2], cb[2]};
  const Matrix3 inv = inverse(primaries);
  double s[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = inv[i * 3] * w[0] + inv[i * 3 + 1] * w[1] + inv[i * 3 + 2] * w[2];
  }
  Matrix3 m{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      m[row * 3 + col] = primaries[row * 3 + col] * s[col];
    }
  }
  return m;
}

constexpr Chromaticity d65{0.3127, 0.3290};

} // namespace

// For column vectors the product l · r applies r first, then l; swapping the arguments gives
// another conversion.
Matrix3 multiply(const Matrix3& l, const Matrix3& r) {
  Matrix3 m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m[i * 3 + j] = l[i * 3] * r[j] + l[i * 3 + 1] * r[3 + j] + l[i * 3 + 2] * r[6 + j];
    }
  }
  return m;
}

double determinant(const Matrix3& m) {
  const double A = m[4] * m[8] - m[5] * m[7], B = -(m[3] * m[8] - m[5] * m[6]),
               C = m[3] * m[7] - m[4] * m[6];
  return m[0] * A + m[1] * B + m[2] * C;
}

Matrix3 inverse(const Matrix3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
               i = m[8];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = determinant(m);
  // Adjugate over determinant: the first row's cofactors A, B and C go down the first column,
  // because the adjugate is the transposed cofactor matrix.
  return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
          B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
          C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

const Matrix3& linearSrgbToXyz() {
  static const Matrix3 m = rgbToXyz({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, d65);
  return m;
}

const Matrix3& linearSrgbToDisplayP3() {
  // Both matrices are built from the same d65, so RGB (1, 1, 1) maps to itself and each row sums
  // to 1, up to rounding.
  static const Matrix3 m = multiply(
      inverse(rgbToXyz({0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, d65)), linearSrgbToXyz());
  return m;
}

const Matrix3& displayP3ToLinearSrgb() {
  // Inverts the forward matrix instead of deriving its own, so a round trip returns the starting
  // colour up to rounding.
  static const Matrix3 m = inverse(linearSrgbToDisplayP3());
  return m;
}

} // namespace imaging
