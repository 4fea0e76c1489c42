#pragma once

// Eight interleaved RGBA pixels to and from four vectors of one channel each, by shuffles that
// stay within 128-bit halves (one instruction each in AVX2) and one permute per channel: for
// kernels that read or write the engine's interleaved rows but compute on channels. GCC vector
// types, passed by reference (by value they would change the ABI between clones).

#include "imaging/Vectorize.hpp"

#include <cstring>

namespace imaging::interleaved {

using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));

IMAGING_INLINE inline void load8(Float8& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

IMAGING_INLINE inline void store8(float* p, const Float8& v) {
  std::memcpy(p, &v, sizeof v);
}

// Transposes the four 4 × 4 blocks held in the low halves of a … d, and those in the high
// halves, in place.
IMAGING_INLINE inline void transposeHalves(Float8& a, Float8& b, Float8& c, Float8& d) {
  const Float8 t0 = __builtin_shuffle(a, b, Int8{0, 8, 1, 9, 4, 12, 5, 13});
  const Float8 t1 = __builtin_shuffle(c, d, Int8{0, 8, 1, 9, 4, 12, 5, 13});
  const Float8 t2 = __builtin_shuffle(a, b, Int8{2, 10, 3, 11, 6, 14, 7, 15});
  const Float8 t3 = __builtin_shuffle(c, d, Int8{2, 10, 3, 11, 6, 14, 7, 15});
  a = __builtin_shuffle(t0, t1, Int8{0, 1, 8, 9, 4, 5, 12, 13});
  b = __builtin_shuffle(t0, t1, Int8{2, 3, 10, 11, 6, 7, 14, 15});
  c = __builtin_shuffle(t2, t3, Int8{0, 1, 8, 9, 4, 5, 12, 13});
  d = __builtin_shuffle(t2, t3, Int8{2, 3, 10, 11, 6, 7, 14, 15});
}

// Eight interleaved pixels are four vectors of two pixels each (p0 | p1, p2 | p3, …); the
// transposed halves hold a channel's values in the order 0 2 4 6 1 3 5 7.
inline constexpr Int8 fromHalves = {0, 4, 1, 5, 2, 6, 3, 7};
inline constexpr Int8 toHalves = {0, 2, 4, 6, 1, 3, 5, 7};

// The eight pixels at p as red, green, blue and alpha vectors.
IMAGING_INLINE inline void split8(const float* p, Float8& r, Float8& g, Float8& b, Float8& a) {
  load8(r, p);
  load8(g, p + 8);
  load8(b, p + 16);
  load8(a, p + 24);
  transposeHalves(r, g, b, a);
  r = __builtin_shuffle(r, fromHalves);
  g = __builtin_shuffle(g, fromHalves);
  b = __builtin_shuffle(b, fromHalves);
  a = __builtin_shuffle(a, fromHalves);
}

// Red, green, blue and alpha vectors as eight interleaved pixels at p (the vectors are used up).
IMAGING_INLINE inline void join8(Float8& r, Float8& g, Float8& b, Float8& a, float* p) {
  r = __builtin_shuffle(r, toHalves);
  g = __builtin_shuffle(g, toHalves);
  b = __builtin_shuffle(b, toHalves);
  a = __builtin_shuffle(a, toHalves);
  transposeHalves(r, g, b, a);
  store8(p, r);
  store8(p + 8, g);
  store8(p + 16, b);
  store8(p + 24, a);
}

} // namespace imaging::interleaved
