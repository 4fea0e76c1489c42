#pragma once

// Linear-light conversions between the working space (sRGB primaries) and Display P3. Both
// spaces share the D65 white point, so the conversion is the exact 3×3 matrix
// M = XYZ→P3 · sRGB→XYZ, computed once in double precision from the published primaries
// (sRGB: R 0.64/0.33, G 0.30/0.60, B 0.15/0.06; P3: R 0.680/0.320, G 0.265/0.690,
// B 0.150/0.060; white 0.3127/0.3290). Colour-management engines that pass through a D50
// connection space apply the same chromatic adaptation on both sides, which cancels; the tests
// check the result against lcms2.

#include <array>

namespace imaging {

using Matrix3 = std::array<double, 9>; // row-major

const Matrix3& linearSrgbToDisplayP3();
const Matrix3& displayP3ToLinearSrgb();
// Rows of the matrix from linear sRGB to CIE XYZ (D65).
const Matrix3& linearSrgbToXyz();

Matrix3 multiply(const Matrix3& left, const Matrix3& right);
// The XYZ colour of CIE 1931 chromaticity (x, y) with luminance Y = 1.
inline std::array<double, 3> xyzOfXy(double x, double y) {
  return {x / y, 1.0, (1.0 - x - y) / y};
}

double determinant(const Matrix3& m);
Matrix3 inverse(const Matrix3& m); // m must be regular (determinant not 0)

// A matrix rounded to floats once, for applying to pixels.
struct FloatMatrix3 {
  float m[9];
};

inline FloatMatrix3 toFloat(const Matrix3& m) {
  FloatMatrix3 f{};
  for (int i = 0; i < 9; ++i) {
    f.m[i] = static_cast<float>(m[i]);
  }
  return f;
}

// Multiplies the colour of `count` RGBA float pixels by the matrix; alpha unchanged.
inline void applyMatrixInPlace(const FloatMatrix3& fm, float* px, int count) {
  const float* m = fm.m;
  for (int i = 0; i < count; ++i) {
    float* p = px + i * 4;
    const float r = p[0], g = p[1], b = p[2];
    p[0] = m[0] * r + m[1] * g + m[2] * b;
    p[1] = m[3] * r + m[4] * g + m[5] * b;
    p[2] = m[6] * r + m[7] * g + m[8] * b;
  }
}

} // namespace imaging
