#pragma once

// Building blocks for point stages' kernels over PixelPlanes. A kernel copies eight pixels at a
// time into local arrays, works on them in loops of exactly eight and copies them back: local
// arrays alias nothing and a fixed trip count needs no remainder loop, so these loops become
// vector code even where the compiler vectorises only what needs no run-time checks (GCC at -O2).
// Kernels are marked IMAGING_VECTOR_CLONES (Vectorize.hpp) where they are hot.

#include "imaging/PointOp.hpp"
#include "imaging/Vectorize.hpp"
#include "imaging/color/ColorMatrices.hpp"
#include "imaging/color/TransferCurves.hpp"

namespace imaging {

struct PixelBlock {
  static constexpr int size = PixelPlanes::block;
  float r[size], g[size], b[size], a[size];
};

// Calls body(block, i) for each block of eight pixels starting at plane index i, with the
// block's colour (and alpha when readsAlpha) loaded; writes back the colour, and alpha when
// writesAlpha.
template <bool readsAlpha, bool writesAlpha, class Body>
IMAGING_INLINE inline void forEachBlock(const PixelPlanes& planes, Body&& body) {
  constexpr int n = PixelBlock::size;
  for (int i = 0; i < planes.padded; i += n) {
    PixelBlock k;
    const float* red = planes.red + i;
    const float* green = planes.green + i;
    const float* blue = planes.blue + i;
    for (int j = 0; j < n; ++j) {
      k.r[j] = red[j];
    }
    for (int j = 0; j < n; ++j) {
      k.g[j] = green[j];
    }
    for (int j = 0; j < n; ++j) {
      k.b[j] = blue[j];
    }
    if constexpr (readsAlpha || writesAlpha) {
      const float* alpha = planes.alpha + i;
      for (int j = 0; j < n; ++j) {
        k.a[j] = alpha[j];
      }
    }
    body(k, i);
    float* outRed = planes.red + i;
    float* outGreen = planes.green + i;
    float* outBlue = planes.blue + i;
    for (int j = 0; j < n; ++j) {
      outRed[j] = k.r[j];
    }
    for (int j = 0; j < n; ++j) {
      outGreen[j] = k.g[j];
    }
    for (int j = 0; j < n; ++j) {
      outBlue[j] = k.b[j];
    }
    if constexpr (writesAlpha) {
      float* outAlpha = planes.alpha + i;
      for (int j = 0; j < n; ++j) {
        outAlpha[j] = k.a[j];
      }
    }
  }
}

// f applied to each colour value of the block.
template <class F> IMAGING_INLINE inline void forEachColour(PixelBlock& k, F&& f) {
  for (int j = 0; j < PixelBlock::size; ++j) {
    k.r[j] = f(k.r[j]);
  }
  for (int j = 0; j < PixelBlock::size; ++j) {
    k.g[j] = f(k.g[j]);
  }
  for (int j = 0; j < PixelBlock::size; ++j) {
    k.b[j] = f(k.b[j]);
  }
}

// Straight colours of premultiplied ones: divided by alpha (transparent pixels become zero; the
// division is unconditional, by 1 where alpha is 0, so the loop stays branch-free).
IMAGING_INLINE inline void unpremultiplyBlock(PixelBlock& k) {
  float inverse[PixelBlock::size];
  for (int j = 0; j < PixelBlock::size; ++j) {
    const bool visible = k.a[j] > 0;
    inverse[j] = (1.0f / (visible ? k.a[j] : 1.0f)) * (visible ? 1.0f : 0.0f);
  }
  for (int j = 0; j < PixelBlock::size; ++j) {
    k.r[j] *= inverse[j];
    k.g[j] *= inverse[j];
    k.b[j] *= inverse[j];
  }
}

IMAGING_INLINE inline void premultiplyBlock(PixelBlock& k) {
  for (int j = 0; j < PixelBlock::size; ++j) {
    k.r[j] *= k.a[j];
    k.g[j] *= k.a[j];
    k.b[j] *= k.a[j];
  }
}

IMAGING_INLINE inline void encodeBlock(PixelBlock& k) {
  forEachColour(k, [](float v) IMAGING_INLINE { return fastSrgbEncode(v); });
}

IMAGING_INLINE inline void decodeBlock(PixelBlock& k) {
  forEachColour(k, [](float v) IMAGING_INLINE { return fastSrgbDecode(v); });
}

// The colour multiplied by a matrix (out[r] = Σ m[r·3 + c] · in[c]); alpha unchanged.
void applyMatrix(const FloatMatrix3& m, const PixelPlanes& planes);

} // namespace imaging
