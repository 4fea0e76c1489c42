#pragma once

// Samples as the bitmap reducers filter them: as floats of 0…1 (integer formats scaled), colour
// premultiplied by alpha while filtering, and back to the bitmap's format when stored.

#include "imaging/Bitmap.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace imaging {

// The factor that brings an integer sample to 0…1 (1 for floats).
inline float sampleScale(SampleFormat format) {
  return format == SampleFormat::U8    ? 1.0f / 255.0f
         : format == SampleFormat::U16 ? 1.0f / 65535.0f
                                       : 1.0f;
}

// One sample of type T (std::uint8_t, std::uint16_t or float), unscaled.
template <typename T> float loadSample(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<float>(v);
}

// Un-premultiplies one pixel (R, G, B premultiplied by A, all 0…1) and stores it in `format`.
// Values are clamped before rounding, so adding one half and truncating rounds to nearest.
inline void storePremultiplied(const float* px, SampleFormat format, std::byte* dst) {
  const float a = px[3];
  float out[4] = {0, 0, 0, a};
  if (a > 0.0f)
    for (int c = 0; c < 3; ++c)
      out[c] = px[c] / a;
  switch (format) {
  case SampleFormat::U8:
    for (int c = 0; c < 4; ++c)
      dst[c] =
          static_cast<std::byte>(static_cast<int>(std::clamp(out[c], 0.0f, 1.0f) * 255.0f + 0.5f));
    break;
  case SampleFormat::U16:
    for (int c = 0; c < 4; ++c) {
      const auto v = static_cast<std::uint16_t>(
          static_cast<int>(std::clamp(out[c], 0.0f, 1.0f) * 65535.0f + 0.5f));
      std::memcpy(dst + c * 2, &v, 2);
    }
    break;
  case SampleFormat::F32:
    std::memcpy(dst, out, sizeof out);
    break;
  }
}

} // namespace imaging
