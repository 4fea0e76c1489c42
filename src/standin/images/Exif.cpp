/*
 * Reads and writes the orientation tag in a JPEG's Exif segment. Reading hops from marker to
 * marker by segment length and hands the first Exif payload to the TIFF parser, whose failures
 * become orientation 1. Offsets inside the TIFF part count from its own first byte, so the parser
 * gets a view that starts there. Writing builds a segment with a single directory entry and
 * splices it in near the start of the picture.
 */
#include "standin/images/Exif.hpp"

#include "standin/base/Error.hpp"

#include <cstdint>
#include <optional>

namespace standin {

namespace {

constexpr std::string_view exifHeader{"Exif\0\0", 6};
constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t shortType = 3;

// Goes through unsigned char because plain char may be signed: 0xFF would then widen to a negative
// value and the marker comparisons would fail.
std::uint16_t byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::uint16_t read16(std::string_view bytes, std::size_t at, bool bigEndian) {
  const std::uint16_t a = byteAt(bytes, at), b = byteAt(bytes, at + 1);
  return bigEndian ? static_cast<std::uint16_t>(a << 8 | b)
                   : static_cast<std::uint16_t>(b << 8 | a);
}

std::uint32_t read32(std::string_view bytes, std::size_t at, bool bigEndian) {
  const std::uint32_t high = read16(bytes, at, bigEndian), low = read16(bytes, at + 2, bigEndian);
  return bigEndian ? high << 16 | low : low << 16 | high;
}

// The orientation in a TIFF structure (the payload of an Exif segment after its header).
std::optional<int> tiffOrientation(std::string_view tiff) {
  if (tiff.size() < 8) {
    return std::nullopt;
  }
  const bool bigEndian = tiff.substr(0, 2) == "MM";
  if (!bigEndian && tiff.substr(0, 2) != "II") {
    return std::nullopt;
  }
  if (read16(tiff, 2, bigEndian) != 42) {
    return std::nullopt;
  }
  const std::uint32_t directory = read32(tiff, 4, bigEndian);
  // The subtraction cannot wrap, as the size is at least 8 here, and the bound leaves room for the
  // two count bytes read next.
  if (directory > tiff.size() - 2) {
    return std::nullopt;
  }
  const std::size_t count = read16(tiff, directory, bigEndian);
  const std::size_t entries = directory + 2;
  // A count larger than the data holds ends the loop at the last whole entry: with the directory
  // at 8, entries start at 10 and the first needs 22 bytes.
  for (std::size_t i = 0; i < count && entries + (i + 1) * 12 <= tiff.size(); ++i) {
    const std::size_t entry = entries + i * 12;
    if (read16(tiff, entry, bigEndian) != orientationTag) {
      continue;
    }
    if (read16(tiff, entry + 2, bigEndian) != shortType ||
        read32(tiff, entry + 4, bigEndian) != 1) {
      return std::nullopt;
    }
    // A 16-bit value fills the first two bytes of the four-byte value field in either byte order,
    // so the same offset serves both.
    const int value = read16(tiff, entry + 8, bigEndian);
    return value >= 1 && value <= 8 ? std::optional<int>(value) : std::nullopt;
  }
  return std::nullopt;
}

// Where the segment after SOI and an APP0 header begins.
std::size_t afterJfif(std::string_view jpeg) {
  std::size_t at = 2;
  if (jpeg.size() >= 6 && byteAt(jpeg, 2) == 0xFF && byteAt(jpeg, 3) == 0xE0) {
    // The stored length counts its own two bytes but not the marker: a length of 16 puts the next
    // segment at 20.
    at = 4 + read16(jpeg, 4, true);
  }
  return std::min(at, jpeg.size());
}

} // namespace

int jpegOrientation(std::string_view jpeg) {
  if (jpeg.size() < 4 || byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != 0xD8) {
    return 1;
  }
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && byteAt(jpeg, at) == 0xFF) {
    const auto marker = byteAt(jpeg, at + 1);
    // Start of scan or end of image: no more header segments.
    if (marker == 0xDA || marker == 0xD9) {
      break;
    }
    const std::size_t length = read16(jpeg, at + 2, true);
    if (length < 2 || at + 2 + length > jpeg.size()) {
      break;
    }
    const auto payload = jpeg.substr(at + 4, length - 2);
    if (marker == 0xE1 && payload.starts_with(exifHeader)) {
      return tiffOrientation(payload.substr(exifHeader.size())).value_or(1);
    }
    at += 2 + length;
  }
  return 1;
}

std::string withOrientation(std::string_view jpeg, int orientation) {
  if (orientation < 1 || orientation > 8 || jpeg.size() < 4) {
    throw StandinError("cannot give a JPEG orientation " + std::to_string(orientation));
  }
  // Big-endian TIFF: header, one directory with one entry, no next directory.
  std::string segment = "\xFF\xE1";
  const std::string tiff{"MM\0\x2A\0\0\0\x08"
                         "\0\x01"
                         "\x01\x12\0\x03\0\0\0\x01\0",
                         19};
  // The TIFF text ends with the high byte of the value, so the orientation is its low byte. Of the
  // six zeros, two pad the value field and four say that no directory follows. The payload is 6 +
  // 19 + 1 + 6 = 32 bytes, which makes the length 34.
  std::string payload =
      std::string(exifHeader) + tiff + static_cast<char>(orientation) + std::string(6, '\0');
  const auto length = static_cast<std::uint16_t>(payload.size() + 2);
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  segment += payload;
  const auto at = afterJfif(jpeg);
  return std::string(jpeg.substr(0, at)) + segment + std::string(jpeg.substr(at));
}

} // namespace standin
