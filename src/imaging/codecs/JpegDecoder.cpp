#include "imaging/codecs/JpegDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/ExifOrientation.hpp"
#include "imaging/codecs/JpegErrors.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace imaging {
namespace {

using jpeg::Decompressor;

int orientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14)
      continue;
    if (std::memcmp(m->data, "Exif\0\0", 6) != 0)
      continue;
    return exifOrientation(
        std::span(reinterpret_cast<const std::byte*>(m->data) + 6, m->data_length - 6));
  }
  return 1;
}

// The decoded samples (up to four per pixel) and the RGBA bitmap.
void checkSize(JDIMENSION width, JDIMENSION height) {
  checkDecodeSize(width, height, 8, "JPEG");
}

// The smallest n/8 (n = 1…8) whose scaled long side is still at least the limit.
unsigned scaleNumerator(unsigned longSide, int maxPixelSize) {
  if (maxPixelSize <= 0)
    return 8;
  for (unsigned n = 1; n < 8; ++n)
    if ((longSide * n + 7) / 8 >= static_cast<unsigned>(maxPixelSize))
      return n;
  return 8;
}

} // namespace

// The setjmp-protected part: every libjpeg call that can fail happens in here, and no object with
// a destructor is created between setjmp and the calls (rows are written into `out`, which the
// caller owns).
static bool decodeInto(Decompressor& d, std::span<const std::byte> file, int maxPixelSize,
                       Bitmap& out, std::vector<std::uint8_t>& icc, std::vector<std::uint8_t>& row,
                       int& orientation, SourceLayout& layout) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  if (setjmp(d.err.jump))
    return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()),
               static_cast<unsigned long>(file.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  checkSize(cinfo.image_width, cinfo.image_height);
  orientation = orientationOf(cinfo);
  JOCTET* iccData = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&cinfo, &iccData, &iccLength) && iccData != nullptr) {
    icc.assign(iccData, iccData + iccLength);
    std::free(iccData);
  }
  cinfo.scale_num = scaleNumerator(std::max(cinfo.image_width, cinfo.image_height), maxPixelSize);
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_ISLOW;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (cmyk) {
    cinfo.out_color_space = JCS_CMYK;
    // Adobe's writers store CMYK inverted, and say so with their APP14 marker.
    layout = cinfo.saw_Adobe_marker ? SourceLayout::InvertedCMYK : SourceLayout::CMYK;
  } else if (grey) {
    cinfo.out_color_space = JCS_GRAYSCALE;
    layout = SourceLayout::Grey;
  } else {
    // Untagged RGB is decoded straight into the bitmap's RGBA rows.
    cinfo.out_color_space = icc.empty() ? JCS_EXT_RGBA : JCS_RGB;
    layout = icc.empty() ? SourceLayout::RGBA : SourceLayout::RGB;
  }
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.format = SampleFormat::U8;
  out.encoding = Encoding::SRGB;
  out.data.resize(out.rowBytes() * cinfo.output_height);
  const bool direct = layout == SourceLayout::RGBA;
  if (!direct)
    row.resize(static_cast<std::size_t>(cinfo.output_width) *
               static_cast<std::size_t>(cinfo.output_components) * cinfo.output_height);
  const std::size_t stride = direct ? out.rowBytes()
                                    : static_cast<std::size_t>(cinfo.output_width) *
                                          static_cast<std::size_t>(cinfo.output_components);
  unsigned char* base = direct ? reinterpret_cast<unsigned char*>(out.data.data()) : row.data();
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[4];
    int n = 0;
    for (; n < 4 && cinfo.output_scanline + static_cast<unsigned>(n) < cinfo.output_height; ++n)
      rows[n] = base + stride * (cinfo.output_scanline + static_cast<unsigned>(n));
    jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

Bitmap decodeJpeg(std::span<const std::byte> file, int maxPixelSize, bool orient) {
  Decompressor d;
  Bitmap out;
  std::vector<std::uint8_t> icc;
  std::vector<std::uint8_t> samples;
  int orientation = 1;
  SourceLayout layout = SourceLayout::RGBA;
  // checkSize throws from inside the protected region; no libjpeg state is left half-built since
  // the Decompressor is destroyed either way.
  if (!decodeInto(d, file, maxPixelSize, out, icc, samples, orientation, layout))
    throw ImagingError(std::string("cannot decode JPEG: ") + d.err.message);
  if (layout != SourceLayout::RGBA) {
    const SampleConverter converter(icc, layout, 8);
    const std::size_t stride = samples.size() / static_cast<std::size_t>(out.height);
    for (int y = 0; y < out.height; ++y)
      converter.convertRow(samples.data() + stride * static_cast<std::size_t>(y), out.row(y),
                           out.width);
  }
  reduceToFit(out, maxPixelSize);
  return orient ? applyOrientation(std::move(out), orientation) : out;
}

StoredHeader readJpegHeader(std::span<const std::byte> file) {
  Decompressor d;
  StoredHeader header;
  struct Run {
    static bool read(Decompressor& d, std::span<const std::byte> file, StoredHeader& header) {
      if (setjmp(d.err.jump))
        return false;
      jpeg_create_decompress(&d.cinfo);
      jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(file.data()),
                   static_cast<unsigned long>(file.size()));
      jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
      jpeg_read_header(&d.cinfo, TRUE);
      header.width = static_cast<int>(d.cinfo.image_width);
      header.height = static_cast<int>(d.cinfo.image_height);
      header.orientation = orientationOf(d.cinfo);
      return true;
    }
  };
  if (!Run::read(d, file, header))
    throw ImagingError(std::string("cannot read JPEG header: ") + d.err.message);
  return header;
}

} // namespace imaging
