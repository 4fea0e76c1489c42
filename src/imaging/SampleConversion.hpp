#pragma once

// Conversion between stored samples (integer or float, straight alpha, any render colour space)
// and the engine's working pixels (linear sRGB, float, premultiplied alpha), one row at a time.
//
// Decoding integer sRGB samples goes through lookup tables (256 entries for 8 bits, 65,536 for
// 16 bits). Encoding to 8 bits uses a 65,536-entry table over the clamped linear value, which is
// within one code of exact rounding; 16-bit, half and float targets use the fast curve.
// Display P3 applies the exact matrix of ColorMatrices.hpp in linear light, then the sRGB curve.
// Integer targets clamp to 0…1; float targets keep the extended range.

#include "imaging/PixelBuffer.hpp"

#include <cstddef>

namespace imaging {

// Reads `count` pixels of `format` samples in `space` and writes working pixels to `out`.
void decodePixels(const std::byte* samples, PixelFormat format, ColorSpace space, int count,
                  float* out);

// Writes `count` working pixels as `format` samples in `space` with straight alpha.
void encodePixels(const float* pixels, int count, PixelFormat format, ColorSpace space,
                  std::byte* out);

} // namespace imaging
