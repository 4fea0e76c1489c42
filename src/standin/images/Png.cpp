/*
 * Writes an RGB picture as a PNG without compressing it. The rows, each behind a filter byte, are
 * gathered into one buffer, cut into stored deflate blocks inside a zlib stream, and wrapped with
 * the header in checksummed chunks. The pixel buffer must hold width × height × 3 bytes, because
 * the rows are copied by that arithmetic.
 */
#include "standin/images/Png.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace standin {

namespace {

std::uint32_t crc32(std::string_view bytes) {
  // The table is built on the first call and shared by later ones.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      made[n] = c;
    }
    return made;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char byte : bytes) {
    a = (a + static_cast<unsigned char>(byte)) % 65521;
    // `b` sums the running values of `a`, which makes the checksum depend on byte order: the
    // single byte 97 gives 98 in both halves.
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void bigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
  bigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  // The checksum covers the type and the data but not the length.
  bigEndian(out, crc32(typed));
}

} // namespace

std::string encodePng(const RgbImage& image) {
  std::string raw;
  const std::size_t row = static_cast<std::size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(image.pixels.data()) + row * y, row);
  }
  // zlib: no compression, stored blocks of at most 65,535 bytes.
  std::string deflated("\x78\x01", 2);
  // The second condition gives an empty picture its one final block, without which the stream
  // would have no end. A 100×300 picture has 300 × 301 = 90,300 raw bytes, hence blocks of 65,535
  // and 24,765.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + length >= raw.size();
    deflated += static_cast<char>(last ? 1 : 0);
    // The block length and its complement go low byte first, unlike the big-endian numbers
    // elsewhere in the format.
    deflated += static_cast<char>(length & 0xFF);
    deflated += static_cast<char>(length >> 8);
    deflated += static_cast<char>(~length & 0xFF);
    deflated += static_cast<char>((~length >> 8) & 0xFF);
    deflated.append(raw, at, length);
    if (last) {
      break;
    }
  }
  // Taken over the raw rows, not over the blocks that carry them.
  bigEndian(deflated, adler32(raw));

  std::string header;
  bigEndian(header, static_cast<std::uint32_t>(image.width));
  bigEndian(header, static_cast<std::uint32_t>(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1A\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", deflated);
  chunk(png, "IEND", "");
  return png;
}

} // namespace standin
