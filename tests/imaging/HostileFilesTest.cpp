// Damaged, truncated, oversized and disguised files: every decoder, the property reader and the
// raw source must fail with ImagingError — never crash, abort or allocate what the header claims.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Error.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "imaging/codecs/RawDecoder.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <tiffio.h>

using namespace imaging;

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t crc32(const std::string& bytes, std::size_t from, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < from + length; ++i) {
    crc ^= static_cast<std::uint8_t>(bytes[i]);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBig32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A valid file of each kind, as bytes.
struct Samples {
  fixtures::TempDir dir;
  std::string jpeg, png, tiff, dng, heic;
  Samples() {
    const fixtures::RgbImage picture = fixtures::gradient(96, 64);
    fixtures::writeJpeg(dir / "a.jpg", picture);
    fixtures::writePng(dir / "a.png", picture);
    fixtures::writeTiff(dir / "a.tif", picture);
    fixtures::writeGreyDng(dir / "a.dng", 96, 64, 0.3f);
    jpeg = readAll(dir / "a.jpg");
    png = readAll(dir / "a.png");
    tiff = readAll(dir / "a.tif");
    dng = readAll(dir / "a.dng");
    if (fixtures::writeHeic(dir / "a.heic", picture))
      heic = readAll(dir / "a.heic");
  }
};

std::string jpegClaiming(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  const std::size_t sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

std::string pngClaiming(std::string png, std::uint32_t width, std::uint32_t height) {
  putBig32(png, 16, width); // IHDR data starts at 16 (8 signature + 4 length + 4 type)
  putBig32(png, 20, height);
  putBig32(png, 29, crc32(png, 12, 17));
  return png;
}

std::string tiffClaiming(const fixtures::TempDir& dir, std::uint32_t width, std::uint32_t height) {
  const auto path = dir / "huge.tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  TIFFWriteScanline(tif, row.data(), 0, 0);
  TIFFClose(tif);
  return readAll(path);
}

std::string flipBytes(std::string bytes, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < std::min(bytes.size(), from + count); ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  return bytes;
}

void expectRefused(const fixtures::TempDir& dir, const std::string& name,
                   const std::string& bytes) {
  SCOPED_TRACE(name);
  const auto path = dir.write(name, bytes);
  EXPECT_THROW(decodeImage(path), ImagingError);
  EXPECT_THROW(decodeImage(path, 64), ImagingError);
}

} // namespace

TEST(HostileFilesTest, TruncatedFilesFailCleanly) {
  Samples s;
  fixtures::TempDir dir;
  expectRefused(dir, "half.jpg", s.jpeg.substr(0, s.jpeg.size() / 2));
  expectRefused(dir, "header.jpg", s.jpeg.substr(0, 200));
  expectRefused(dir, "half.png", s.png.substr(0, s.png.size() / 2));
  expectRefused(dir, "header.png", s.png.substr(0, 40));
  expectRefused(dir, "half.tif", s.tiff.substr(0, s.tiff.size() / 2));
  expectRefused(dir, "half.dng", s.dng.substr(0, s.dng.size() / 3));
  expectRefused(dir, "magic.jpg", s.jpeg.substr(0, 3));
  if (!s.heic.empty())
    expectRefused(dir, "half.heic", s.heic.substr(0, s.heic.size() / 2));
}

TEST(HostileFilesTest, CorruptHeadersFailCleanly) {
  Samples s;
  fixtures::TempDir dir;
  expectRefused(dir, "corrupt.jpg", flipBytes(s.jpeg, 2, 400));
  expectRefused(dir, "corrupt.png", flipBytes(s.png, 12, 40));
  expectRefused(dir, "corrupt.tif", flipBytes(s.tiff, 4, 8));
  if (!s.heic.empty())
    expectRefused(dir, "corrupt.heic", flipBytes(s.heic, 24, 300));
  for (const char* name : {"corrupt.jpg", "corrupt.png", "corrupt.tif"})
    EXPECT_THROW(readImageProperties(dir / name), ImagingError) << name;
}

TEST(HostileFilesTest, OversizedDimensionsAreRefusedBeforeAllocating) {
  Samples s;
  fixtures::TempDir dir;
  expectRefused(dir, "huge.jpg", jpegClaiming(s.jpeg, 65500, 65500));
  expectRefused(dir, "wide.png", pngClaiming(s.png, 1'000'000, 10));
  expectRefused(dir, "huge.png", pngClaiming(s.png, 60'000, 60'000));
  expectRefused(dir, "huge.tif", tiffClaiming(dir, 60'000, 60'000));
  // The header alone still reads: the size is what the file says, nothing was allocated for it.
  EXPECT_EQ(originalSize(dir / "huge.jpg"), (PixelSize{65500, 65500}));
}

TEST(HostileFilesTest, DisguisedAndEmptyFilesFailCleanly) {
  fixtures::TempDir dir;
  const std::string text = "Dear diary, today I took no photos.\n";
  for (const char* name :
       {"note.jpg", "note.png", "note.tif", "note.heic", "note.dng", "note.nef", "note.cr3"}) {
    SCOPED_TRACE(name);
    const auto path = dir.write(name, text);
    EXPECT_THROW(decodeImage(path), ImagingError);
    EXPECT_THROW(readImageProperties(path), ImagingError);
    EXPECT_THROW(originalSize(path), ImagingError);
    EXPECT_THROW(decodeEmbeddedThumbnail(path), ImagingError);
  }
  EXPECT_THROW(RawDecoder(dir / "note.dng"), ImagingError);
  EXPECT_THROW(decodeImage(dir.write("empty.jpg", "")), ImagingError);
  EXPECT_THROW(decodeImage(dir.path()), ImagingError);
  EXPECT_THROW(decodeImage(dir / "missing.jpg"), ImagingError);
  // A JPEG signature followed by noise.
  std::string noise = "\xFF\xD8\xFF\xE0";
  for (int i = 0; i < 4000; ++i)
    noise += static_cast<char>((i * 7919) % 251);
  expectRefused(dir, "noise.jpg", noise);
  EXPECT_THROW(readImageProperties(dir / "noise.jpg"), ImagingError);
}
