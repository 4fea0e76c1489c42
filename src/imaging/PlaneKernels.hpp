#pragma once

// Building blocks for point stages' kernels over PixelPlanes. A kernel works on blocks of eight
// pixels in loops of exactly eight over pointers into the planes. The planes come in as
// __restrict parameters (of forEachBlock, always inlined into the kernel), so no write can alias
// another plane, and a fixed trip count needs no remainder loop: these loops become vector code
// even where the compiler vectorises only what needs no run-time checks (GCC at -O2). Kernels are
// marked IMAGING_VECTOR_CLONES (Vectorize.hpp) where they are hot.

#include "imaging/PointOp.hpp"
#include "imaging/Vectorize.hpp"
#include "imaging/color/ColorMatrices.hpp"
#include "imaging/color/TransferCurves.hpp"

namespace imaging {

// Eight pixels of the planes: r[j], g[j], b[j], a[j] for j below size.
struct PixelBlock {
  static constexpr int size = PixelPlanes::block;
  float* r;
  float* g;
  float* b;
  float* a;
};

namespace detail {

template <class Body>
IMAGING_INLINE inline void forEachBlock(float* __restrict red, float* __restrict green,
                                        float* __restrict blue, float* __restrict alpha, int padded,
                                        Body& body) {
  for (int i = 0; i < padded; i += PixelBlock::size) {
    PixelBlock k{red + i, green + i, blue + i, alpha + i};
    body(k, i);
  }
}

} // namespace detail

// Calls body(block, i) for each block of eight pixels, starting at plane index i.
template <class Body>
IMAGING_INLINE inline void forEachBlock(const PixelPlanes& planes, Body&& body) {
  detail::forEachBlock(planes.red, planes.green, planes.blue, planes.alpha, planes.padded, body);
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

namespace detail {

// f is a copy: its captures then live in registers, where no store into the plane can reach.
template <class F> IMAGING_INLINE inline void mapPlane(float* __restrict plane, int padded, F f) {
  for (int i = 0; i < padded; i += PixelBlock::size) {
    for (int j = 0; j < PixelBlock::size; ++j) {
      plane[i + j] = f(plane[i + j]);
    }
  }
}

} // namespace detail

// f applied to every colour value of the planes, a plane at a time. For functions that read a
// table: with the plane a __restrict parameter the compiler knows the stores leave the table
// alone, which it cannot tell for the block's pointers, and keeps the loop vector code.
template <class F> IMAGING_INLINE inline void forEachColourValue(const PixelPlanes& planes, F&& f) {
  detail::mapPlane(planes.red, planes.padded, f);
  detail::mapPlane(planes.green, planes.padded, f);
  detail::mapPlane(planes.blue, planes.padded, f);
}

// The sRGB curve by table (TransferCurves.hpp), the form of the chain's encoded stages.
IMAGING_INLINE inline void encodePlanes(const PixelPlanes& planes, const SrgbCurveTables& t) {
  const SrgbCurveTables* tables = &t;
  forEachColourValue(planes,
                     [tables](float v) IMAGING_INLINE { return tableSrgbEncode(v, *tables); });
}

IMAGING_INLINE inline void decodePlanes(const PixelPlanes& planes, const SrgbCurveTables& t) {
  const SrgbCurveTables* tables = &t;
  forEachColourValue(planes,
                     [tables](float v) IMAGING_INLINE { return tableSrgbDecode(v, *tables); });
}

// The colour multiplied by a matrix (out[r] = Σ m[r·3 + c] · in[c]); alpha unchanged.
void applyMatrix(const FloatMatrix3& m, const PixelPlanes& planes);

} // namespace imaging
