#pragma once

#include "imaging/PixelBuffer.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

// How the numbers of a bitmap's samples are to be read.
enum class SampleFormat : std::uint8_t { U8, U16, F32 };

// Which colour the samples mean. Decoders convert every embedded profile to sRGB primaries, so
// only the transfer curve differs: sRGB-encoded (as stored in ordinary files) or linear light
// (camera raw output, float working data). F32 samples may leave 0…1 (extended range).
enum class Encoding : std::uint8_t { SRGB, LinearSRGB };

// Decoded pixels handed from the codecs to the engine: four interleaved channels (R, G, B, A),
// straight (not premultiplied) alpha, the top row first, rows tightly packed. Large arrays live
// on huge pages (see PixelAllocator).
struct Bitmap {
  int width = 0;
  int height = 0;
  SampleFormat format = SampleFormat::U8;
  Encoding encoding = Encoding::SRGB;
  std::vector<std::byte, PixelAllocator<std::byte>> data;

  static constexpr int channels = 4;

  std::size_t bytesPerSample() const {
    return format == SampleFormat::U8 ? 1 : format == SampleFormat::U16 ? 2 : 4;
  }
  std::size_t rowBytes() const {
    return static_cast<std::size_t>(width) * channels * bytesPerSample();
  }
  const std::byte* row(int y) const {
    return data.data() + rowBytes() * static_cast<std::size_t>(y);
  }
  std::byte* row(int y) { return data.data() + rowBytes() * static_cast<std::size_t>(y); }
};

using SharedBitmap = std::shared_ptr<const Bitmap>;

} // namespace imaging
