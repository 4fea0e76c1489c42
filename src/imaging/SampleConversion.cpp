// Row conversions between stored samples and working pixels. Work is done in chunks of a few
// hundred pixels through a stack buffer so that each step is a simple loop the compiler
// vectorises.

#include "imaging/SampleConversion.hpp"

#include "imaging/Half.hpp"
#include "imaging/Vectorize.hpp"
#include "imaging/color/ColorMatrices.hpp"
#include "imaging/color/TransferCurves.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace imaging {

namespace {

// Converts rows between stored samples with straight alpha and premultiplied linear floats.
// Decoding undoes the transfer curve, applies the Display P3 matrix and premultiplies last;
// encoding runs the inverse steps in the opposite order. The public functions cut a row into
// chunks and hand each to a chunk function, which picks its loop by format. The chunk functions
// rely on that cutting, since their stack arrays hold `chunk` pixels of four channels and they do
// not check the count.
constexpr int chunk = 256;

inline float clamp01(float v) {
  // NaN fails the first comparison and becomes 0, so the integer casts that follow a clamp do not
  // see it.
  return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
}

// The helpers' pointers are __restrict parameters and their loops run in fixed blocks
// (forEachIndex), so they vectorise at -O2 as well; they are inlined into the cloned callers.
IMAGING_INLINE inline void unpremultiply(const float* __restrict src, float* __restrict dst,
                                         int count) {
  forEachIndex(count, [&](int i) IMAGING_INLINE {
    const float* s = src + i * 4;
    float* d = dst + i * 4;
    const float a = s[3];
    const bool visible = a > 0;
    // Dividing by 1 where alpha is not above 0 avoids a division by zero without a branch, and the
    // second factor then sets the colour to 0. Alpha 0.5 gives inv 2, so a premultiplied 0.25
    // becomes 0.5.
    const float inv = (1.0f / (visible ? a : 1.0f)) * (visible ? 1.0f : 0.0f);
    d[0] = s[0] * inv;
    d[1] = s[1] * inv;
    d[2] = s[2] * inv;
    d[3] = a;
  });
}

IMAGING_INLINE inline void premultiply(float* __restrict px, int count) {
  forEachIndex(count, [&](int i) IMAGING_INLINE {
    float* p = px + i * 4;
    p[0] *= p[3];
    p[1] *= p[3];
    p[2] *= p[3];
  });
}

IMAGING_INLINE inline void decode8(const std::uint8_t* __restrict s, int n, bool encoded,
                                   const float* __restrict table, float* __restrict out) {
  forEachIndex(n, [&](int i) IMAGING_INLINE {
    // Every fourth sample is alpha, which is linear whatever the colour space and so bypasses the
    // table.
    const bool colour = encoded && (i & 3) != 3;
    out[i] = colour ? table[s[i]] : static_cast<float>(s[i]) * (1.0f / 255.0f);
  });
}

IMAGING_INLINE inline void encodeIndexes(const float* __restrict px, int n, float colourScale,
                                         std::int32_t* __restrict index) {
  forEachIndex(n, [&](int i) IMAGING_INLINE {
    // Colour 0.5 at scale 65535 gives 32767.5 + 0.5, index 32768, while alpha 0.5 at 255 gives
    // code 128. Clamping first keeps the colour index within 0 to 65535, the bounds of the encode
    // table.
    const float scale = (i & 3) != 3 ? colourScale : 255.0f;
    index[i] = static_cast<std::int32_t>(clamp01(px[i]) * scale + 0.5f);
  });
}

IMAGING_VECTOR_CLONES
void decodeChunk(const std::byte* samples, PixelFormat format, ColorSpace space, int count,
                 float* out) {
  const int n = count * 4;
  // Display P3 counts as encoded because it shares the sRGB curve; its different primaries are
  // handled by the matrix below.
  const bool encoded = space != ColorSpace::LinearSRGB;
  switch (format) {
  case PixelFormat::RGBA8: {
    decode8(reinterpret_cast<const std::uint8_t*>(samples), n, encoded, srgbDecodeTable8(), out);
    break;
  }
  case PixelFormat::RGBA16: {
    std::uint16_t s[chunk * 4];
    // Copied out because a byte pointer need not be aligned for 16-bit reads.
    std::memcpy(s, samples, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
    const float* table = srgbDecodeTable16();
    for (int i = 0; i < n; ++i) {
      const bool colour = encoded && (i & 3) != 3;
      out[i] = colour ? table[s[i]] : static_cast<float>(s[i]) * (1.0f / 65535.0f);
    }
    break;
  }
  case PixelFormat::RGBAh: {
    std::uint16_t s[chunk * 4];
    std::memcpy(s, samples, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const float v = halfToFloat(s[i]);
      out[i] = encoded && (i & 3) != 3 ? fastSrgbDecode(v) : v;
    }
    break;
  }
  case PixelFormat::RGBAf:
    std::memcpy(out, samples, sizeof(float) * static_cast<std::size_t>(n));
    if (encoded) {
      for (int i = 0; i < n; ++i) {
        out[i] = (i & 3) != 3 ? fastSrgbDecode(out[i]) : out[i];
      }
    }
    break;
  }
  if (space == ColorSpace::DisplayP3) {
    static const FloatMatrix3 m = toFloat(displayP3ToLinearSrgb());
    applyMatrixInPlace(m, out, count);
  }
  // Must come last: the curve is not linear, so it has to see straight colour.
  premultiply(out, count);
}

IMAGING_VECTOR_CLONES
void encodeChunk(const float* pixels, int count, PixelFormat format, ColorSpace space,
                 std::byte* out) {
  float px[chunk * 4];
  // Works on a copy, which leaves the caller's pixels untouched and lets the later steps overwrite
  // px.
  unpremultiply(pixels, px, count);
  if (space == ColorSpace::DisplayP3) {
    static const FloatMatrix3 m = toFloat(linearSrgbToDisplayP3());
    applyMatrixInPlace(m, px, count);
  }
  const int n = count * 4;
  const bool encoded = space != ColorSpace::LinearSRGB;
  switch (format) {
  case PixelFormat::RGBA8: {
    // Indices first (a vector loop), then the table look-ups (scalar).
    std::int32_t index[chunk * 4];
    encodeIndexes(px, n, encoded ? 65535.0f : 255.0f, index);
    auto* d = reinterpret_cast<std::uint8_t*>(out);
    // With scale 255 the indices already are the final codes, so no table is needed.
    if (!encoded) {
      for (int i = 0; i < n; ++i) {
        d[i] = static_cast<std::uint8_t>(index[i]);
      }
      break;
    }
    const std::uint8_t* table = srgbEncodeTable8();
    for (int i = 0; i < n; i += 4) {
      d[i] = table[index[i]];
      d[i + 1] = table[index[i + 1]];
      d[i + 2] = table[index[i + 2]];
      d[i + 3] = static_cast<std::uint8_t>(index[i + 3]);
    }
    break;
  }
  case PixelFormat::RGBA16: {
    std::uint16_t d[chunk * 4];
    for (int i = 0; i < n; ++i) {
      const bool colour = encoded && (i & 3) != 3;
      float v = clamp01(px[i]);
      // Clamped again after the curve because a result slightly above 1 could round to 65536,
      // which would wrap to 0 in 16 bits.
      v = colour ? clamp01(fastSrgbEncode(v)) : v;
      d[i] = static_cast<std::uint16_t>(static_cast<int>(v * 65535.0f + 0.5f));
    }
    std::memcpy(out, d, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
    break;
  }
  case PixelFormat::RGBAh: {
    std::uint16_t d[chunk * 4];
    for (int i = 0; i < n; ++i) {
      const bool colour = encoded && (i & 3) != 3;
      d[i] = floatToHalf(colour ? fastSrgbEncode(px[i]) : px[i]);
    }
    std::memcpy(out, d, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
    break;
  }
  case PixelFormat::RGBAf:
    if (encoded) {
      for (int i = 0; i < n; ++i) {
        px[i] = (i & 3) != 3 ? fastSrgbEncode(px[i]) : px[i];
      }
    }
    std::memcpy(out, px, sizeof(float) * static_cast<std::size_t>(n));
    break;
  }
}

} // namespace

std::size_t bytesPerPixel(PixelFormat format) {
  switch (format) {
  case PixelFormat::RGBA8:
    return 4;
  case PixelFormat::RGBA16:
  case PixelFormat::RGBAh:
    return 8;
  case PixelFormat::RGBAf:
    return 16;
  }
  // Reached by a format value that none of the cases names.
  return 4;
}

void decodePixels(const std::byte* samples, PixelFormat format, ColorSpace space, int count,
                  float* out) {
  const std::size_t pixelBytes = bytesPerPixel(format);
  for (int done = 0; done < count; done += chunk) {
    // A row of 600 pixels runs as 256, 256 and 88; a count of 0 or less does nothing.
    const int n = std::min(chunk, count - done);
    decodeChunk(samples + pixelBytes * static_cast<std::size_t>(done), format, space, n,
                out + std::size_t{4} * static_cast<std::size_t>(done));
  }
}

void encodePixels(const float* pixels, int count, PixelFormat format, ColorSpace space,
                  std::byte* out) {
  const std::size_t pixelBytes = bytesPerPixel(format);
  for (int done = 0; done < count; done += chunk) {
    const int n = std::min(chunk, count - done);
    // Floats advance by four per pixel and bytes by the format's size: the second chunk of an
    // RGBA16 row starts at float 1024 and byte 2048.
    encodeChunk(pixels + std::size_t{4} * static_cast<std::size_t>(done), n, format, space,
                out + pixelBytes * static_cast<std::size_t>(done));
  }
}

} // namespace imaging
