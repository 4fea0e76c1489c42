/*
 * Walks the first directory of a TIFF block to its orientation entry, reading numbers through
 * small lambdas that follow the byte order named in the header. Every malformed case falls back to
 * 1, so callers need no error path.
 */
#include "imaging/codecs/ExifOrientation.hpp"

#include <cstdint>

namespace imaging {

int exifOrientation(std::span<const std::byte> tiff) {
  if (tiff.size() < 8)
    return 1;
  const auto byte = [&](std::size_t i) { return std::to_integer<std::uint32_t>(tiff[i]); };
  bool little;
  if (byte(0) == 'I' && byte(1) == 'I')
    little = true;
  else if (byte(0) == 'M' && byte(1) == 'M')
    little = false;
  else
    return 1;
  const auto u16 = [&](std::size_t i) {
    return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
  };
  const auto u32 = [&](std::size_t i) {
    return little ? u16(i) | u16(i + 2) << 16 : u16(i) << 16 | u16(i + 2);
  };
  if (u16(2) != 42)
    return 1;
  const std::size_t ifd = u32(4);
  if (ifd + 2 > tiff.size())
    return 1;
  const std::size_t entries = u16(ifd);
  for (std::size_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes: tag at 0, type at 2, count at 4, value at 8. With the directory at 8,
    // the first starts at 10 and the second at 22.
    const std::size_t entry = ifd + 2 + i * 12;
    if (entry + 12 > tiff.size())
      return 1;
    if (u16(entry) != 0x0112)
      continue;
    // Type SHORT (3), count 1: the value sits in the first two bytes of the value field.
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1)
      return 1;
    const std::uint32_t value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

} // namespace imaging
