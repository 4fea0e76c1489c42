// The banded JPEG encoder against libjpeg coding the whole picture at once, with optimised
// Huffman tables and the restart interval the banded file states: the bytes must be the same, on
// any number of threads, for sizes with partial MCUs and partial last bands.

#include "imaging/codecs/JpegEncoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/JpegDecoder.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdexcept>
#include <tbb/global_control.h>

using namespace imaging;

namespace {

// A picture with detail everywhere, so every band needs many different Huffman symbols.
PixelBuffer picture(int width, int height) {
  PixelBuffer p;
  p.width = width;
  p.height = height;
  p.data.resize(p.rowBytes() * static_cast<std::size_t>(height));
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(p.row(y));
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      row[x * 4 + 0] = static_cast<std::uint8_t>(x * 255 / width);
      row[x * 4 + 1] = static_cast<std::uint8_t>((y * 7 + (noise >> 27)) & 0xFF);
      row[x * 4 + 2] = static_cast<std::uint8_t>(((x / 5 + y / 3) % 2) * 120 + (noise >> 28));
      row[x * 4 + 3] = 0xFF;
    }
  }
  return p;
}

JpegRows rowsOf(const PixelBuffer& p) {
  return [&p](int top, int bottom) {
    PixelBuffer band;
    band.width = p.width;
    band.height = bottom - top;
    band.data.resize(band.rowBytes() * static_cast<std::size_t>(band.height));
    std::memcpy(band.data.data(), p.row(top), band.data.size());
    return band;
  };
}

// The restart interval stated in the file's DRI marker, 0 without one.
unsigned restartInterval(const std::vector<std::uint8_t>& file) {
  for (std::size_t at = 2; at + 4 <= file.size() && file[at] == 0xFF;) {
    const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
    if (file[at + 1] == 0xDD)
      return (unsigned{file[at + 4]} << 8) | file[at + 5];
    if (file[at + 1] == 0xDA)
      break;
    at += 2 + length;
  }
  return 0;
}

// libjpeg coding the whole picture in one pass with optimize_coding.
std::vector<std::uint8_t> wholeReference(const PixelBuffer& p, int quality, unsigned interval,
                                         std::span<const std::uint8_t> icc) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = TRUE;
  cinfo.restart_interval = interval;
  jpeg_start_compress(&cinfo, TRUE);
  if (!icc.empty())
    jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        const_cast<std::byte*>(p.data.data() + p.rowBytes() * cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

} // namespace

TEST(JpegEncoderTest, SameBytesAsLibjpegCodingTheWholePictureWithRestarts) {
  struct Case {
    int width, height, quality;
    bool icc;
    unsigned interval; // MCUs per band, 0 for a single band
  };
  const Case cases[] = {
      {1, 1, 90, false, 0},          // one partial MCU
      {17, 33, 50, true, 0},         // partial MCUs both ways, one band
      {300, 257, 94, true, 19 * 16}, // a second band of one row
      {1000, 600, 100, false, 63 * 16},
      {203, 1100, 10, true, 13 * 16}, // five bands, a short last one
      {40, 2400, 75, false, 3 * 16},  // ten bands: the markers cycle RST0…RST7 and start again
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
    const PixelBuffer p = picture(c.width, c.height);
    std::span<const std::uint8_t> icc;
    if (c.icc)
      icc = iccProfile(OutputSpace::DisplayP3);
    const JpegSettings settings{c.width, c.height, c.quality, icc};
    const std::vector<std::uint8_t> banded = encodeJpegInBands(settings, rowsOf(p));
    EXPECT_EQ(restartInterval(banded), c.interval) << label;
    EXPECT_EQ(banded, wholeReference(p, c.quality, c.interval, icc)) << label;
    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      EXPECT_EQ(encodeJpegInBands(settings, rowsOf(p)), banded) << label;
    }
    const Bitmap back = decodeJpeg(
        std::span(reinterpret_cast<const std::byte*>(banded.data()), banded.size()), 0, false);
    EXPECT_EQ(back.width, c.width) << label;
    EXPECT_EQ(back.height, c.height) << label;
  }
}

TEST(JpegEncoderTest, BandsOfTheWrongShapeAndFailuresOfTheRowsAreReported) {
  const PixelBuffer p = picture(64, 600);
  const JpegSettings settings{64, 600, 90, {}};
  EXPECT_THROW(encodeJpegInBands(settings,
                                 [&](int top, int bottom) {
                                   PixelBuffer band = rowsOf(p)(top, bottom);
                                   band.height -= 1;
                                   return band;
                                 }),
               ImagingError);
  EXPECT_THROW(encodeJpegInBands(settings,
                                 [&](int top, int bottom) {
                                   PixelBuffer band = rowsOf(p)(top, bottom);
                                   band.format = PixelFormat::RGBA16;
                                   return band;
                                 }),
               ImagingError);
  struct Stop {};
  EXPECT_THROW(encodeJpegInBands(settings,
                                 [&](int top, int bottom) -> PixelBuffer {
                                   if (top > 0)
                                     throw Stop{};
                                   return rowsOf(p)(top, bottom);
                                 }),
               Stop);
  EXPECT_THROW(encodeJpegInBands(JpegSettings{0, 10, 90, {}}, rowsOf(p)), ImagingError);
  EXPECT_THROW(encodeJpegInBands(JpegSettings{70000, 10, 90, {}}, rowsOf(p)), ImagingError);
}
