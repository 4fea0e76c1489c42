#include "imaging/codecs/JpegDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/bitmap/RowResampler.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/ExifOrientation.hpp"
#include "imaging/codecs/JpegDcDecoder.hpp"
#include "imaging/codecs/JpegEntropyReader.hpp"
#include "imaging/codecs/JpegErrors.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <optional>
#include <string>
#include <vector>

namespace imaging {
namespace {

using jpeg::corruptJpeg;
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

// The whole-image coefficient arrays libjpeg keeps for a file of several scans (progressive
// ones above all) until the last scan is read: one 64-coefficient block per 8 × 8 samples of each
// component, whatever scale the output has.
std::int64_t coefficientBytes(j_decompress_ptr cinfo) {
  if (!jpeg_has_multiple_scans(cinfo))
    return 0;
  const auto roundUp = [](std::int64_t value, std::int64_t step) {
    return (value + step - 1) / step * step;
  };
  std::int64_t bytes = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
             roundUp(component.height_in_blocks, component.v_samp_factor) *
             static_cast<std::int64_t>(sizeof(JBLOCK));
  }
  return bytes;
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

// How the decoders of the 1/8 picture turn the file's components into samples, as libjpeg
// would; none for colour spaces they do not convert.
std::optional<JpegColour> eighthColour(const jpeg_decompress_struct& cinfo) {
  const int n = cinfo.num_components;
  switch (cinfo.jpeg_color_space) {
  case JCS_GRAYSCALE:
    return n == 1 ? std::optional(JpegColour::Grey) : std::nullopt;
  case JCS_YCbCr:
    return n == 3 ? std::optional(JpegColour::YCbCr) : std::nullopt;
  case JCS_RGB:
    return n == 3 ? std::optional(JpegColour::RGB) : std::nullopt;
  case JCS_CMYK:
    return n == 4 ? std::optional(JpegColour::CMYK) : std::nullopt;
  case JCS_YCCK:
    return n == 4 ? std::optional(JpegColour::YCCK) : std::nullopt;
  default:
    return std::nullopt;
  }
}

// The colour of the 1/8 picture when a reduced decode (a thumbnail, or any reduction of a picture
// eight times its size) may come from the DC coefficients alone: a progressive, Huffman-coded
// file whose libjpeg decode would be at scale 1/8 anyway, in a colour space that decoder
// converts, with whole sampling ratios. Full-resolution components are then what libjpeg gives;
// subsampled chroma is coarser (one value per 16 × 16 samples at 4:2:0), so such files take this
// path only when the chroma still has the output's resolution, or when libjpeg's decode, which
// holds every coefficient of the picture until its last scan, would not fit the reduced decode's
// budget.
std::optional<JpegColour> dcThumbnailColour(j_decompress_ptr cinfo, int maxPixelSize) {
  const unsigned longSide = std::max(cinfo->image_width, cinfo->image_height);
  if (maxPixelSize <= 0 || !cinfo->progressive_mode || cinfo->arith_code ||
      scaleNumerator(longSide, maxPixelSize) != 1)
    return std::nullopt;
  int coarsest = 1;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    if (cinfo->max_h_samp_factor % component.h_samp_factor != 0 ||
        cinfo->max_v_samp_factor % component.v_samp_factor != 0)
      return std::nullopt;
    coarsest = std::max({coarsest, cinfo->max_h_samp_factor / component.h_samp_factor,
                         cinfo->max_v_samp_factor / component.v_samp_factor});
  }
  const std::int64_t eighth = (std::int64_t{cinfo->image_width} + 7) / 8 *
                              ((std::int64_t{cinfo->image_height} + 7) / 8) * Bitmap::channels;
  const bool fine =
      (longSide + 8u * coarsest - 1) / (8u * coarsest) >= static_cast<unsigned>(maxPixelSize);
  if (!fine && coefficientBytes(cinfo) + eighth <= decodeBudget(maxPixelSize))
    return std::nullopt;
  return eighthColour(*cinfo);
}

// The colour of the 1/8 picture of a sequential, Huffman-coded 8-bit file whose libjpeg decode
// would be at scale 1/8: decodeSequentialEighth then makes the same picture in one pass that
// keeps only what that scale reads (a thumbnail of a camera's JPEG spends most of its time
// there).
std::optional<JpegColour> sequentialEighthColour(const jpeg_decompress_struct& cinfo,
                                                 int maxPixelSize) {
  const unsigned longSide = std::max(cinfo.image_width, cinfo.image_height);
  if (maxPixelSize <= 0 || cinfo.progressive_mode || cinfo.arith_code ||
      cinfo.data_precision != 8 || scaleNumerator(longSide, maxPixelSize) != 1)
    return std::nullopt;
  return eighthColour(cinfo);
}

} // namespace

// The setjmp-protected parts: every libjpeg call that can fail happens in one of these two, and
// no object with a destructor is created between setjmp and the calls (the objects are the
// caller's). The first reads the header, the profile and the orientation and chooses the colour
// layout; the second decodes, converting rows as they arrive.
static bool readHeader(Decompressor& d, std::span<const std::byte> file,
                       std::vector<std::uint8_t>& icc, int& orientation, SourceLayout& layout) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  if (setjmp(d.err.jump))
    return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()),
               static_cast<unsigned long>(file.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  orientation = orientationOf(cinfo);
  JOCTET* iccData = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&cinfo, &iccData, &iccLength) && iccData != nullptr) {
    icc.assign(iccData, iccData + iccLength);
    std::free(iccData);
  }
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
  return true;
}

// Sets the DCT scale for `maxPixelSize` and works out the output size.
static bool chooseScale(Decompressor& d, int maxPixelSize) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  if (setjmp(d.err.jump))
    return false;
  checkDecodeSize(cinfo.image_width, cinfo.image_height, 1, "JPEG");
  cinfo.scale_num = scaleNumerator(std::max(cinfo.image_width, cinfo.image_height), maxPixelSize);
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&cinfo);
  return true;
}

// Decodes after checking what the decode holds at once: the bitmap (or, for a reduced decode
// resampled as the rows arrive, the resampler), a row of samples to convert, and libjpeg's
// coefficient arrays. The budget is also libjpeg's own limit, which refuses whatever else would
// go beyond it. Rows go to `resampler` when there is one, else into `out`.
static bool decodeRows(Decompressor& d, int maxPixelSize, const SampleConverter* converter,
                       RowResampler* resampler, Bitmap& out, std::vector<std::uint8_t>& row) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  if (setjmp(d.err.jump))
    return false;
  // A resampler takes its rows one at a time.
  const int rowsAtOnce = resampler ? 1 : std::min(4, cinfo.rec_outbuf_height);
  const std::int64_t rowBytes =
      converter ? std::int64_t{cinfo.output_width} * cinfo.output_components * rowsAtOnce : 0;
  const std::int64_t bitmapBytes =
      resampler ? resampler->workingBytes()
                : std::int64_t{cinfo.output_width} * cinfo.output_height * Bitmap::channels;
  const std::int64_t budget = decodeBudget(maxPixelSize);
  checkDecodeBytes(bitmapBytes + rowBytes + coefficientBytes(&cinfo), maxPixelSize, "JPEG");
  cinfo.mem->max_memory_to_use = static_cast<long>(budget - bitmapBytes - rowBytes);
  jpeg_start_decompress(&cinfo);
  if (!resampler) {
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.format = SampleFormat::U8;
    out.encoding = Encoding::SRGB;
    out.data.resize(out.rowBytes() * cinfo.output_height);
  }
  const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) *
                             static_cast<std::size_t>(cinfo.output_components);
  row.resize(converter ? stride * static_cast<std::size_t>(rowsAtOnce) : 0);
  // Where decoded row `y` is finally written.
  const auto target = [&](JDIMENSION y) {
    return resampler ? resampler->nextRow() : out.row(static_cast<int>(y));
  };
  // Rows straight into the bitmap go four at a time; others as many as the row buffer holds.
  const int rowsPerRead = converter || resampler ? rowsAtOnce : 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION first = cinfo.output_scanline;
    JSAMPROW rows[4];
    int n = 0;
    for (; n < rowsPerRead && first + static_cast<unsigned>(n) < cinfo.output_height; ++n)
      rows[n] = converter
                    ? row.data() + stride * static_cast<std::size_t>(n)
                    : reinterpret_cast<unsigned char*>(target(first + static_cast<unsigned>(n)));
    const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
    for (JDIMENSION r = 0; r < read; ++r) {
      if (converter)
        converter->convertRow(rows[r], target(first + r), static_cast<int>(cinfo.output_width));
      if (resampler)
        resampler->commitRow();
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// The rows of a 1/8 picture (as decodeRows would deliver them) into the resampler when there is
// one, else into `out`.
static void deliverEighth(const JpegEighth& eighth, const SampleConverter& converter,
                          RowResampler* resampler, Bitmap& out) {
  if (!resampler) {
    out = eighthBitmap(eighth, converter);
    return;
  }
  const std::size_t stride =
      static_cast<std::size_t>(eighth.width) * static_cast<std::size_t>(eighth.channels);
  for (int y = 0; y < eighth.height; ++y) {
    converter.convertRow(eighth.samples.data() + stride * static_cast<std::size_t>(y),
                         resampler->nextRow(), eighth.width);
    resampler->commitRow();
  }
}

// The resampler of a thumbnail decode whose DCT-scaled rows can be brought to the exact size as
// they arrive; none for other decodes, which are resampled whole afterwards.
static std::optional<RowResampler> rowResamplerFor(const jpeg_decompress_struct& cinfo,
                                                   int maxPixelSize, int orientation) {
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  int fitWidth = width;
  int fitHeight = height;
  fitWithin(maxPixelSize, fitWidth, fitHeight);
  if (!isThumbnail(maxPixelSize) || (fitWidth == width && fitHeight == height) ||
      !RowResampler::suits(width, height, fitWidth, fitHeight))
    return std::nullopt;
  return std::optional<RowResampler>(std::in_place, width, height, fitWidth, fitHeight,
                                     orientation);
}

Bitmap decodeJpeg(std::span<const std::byte> file, int maxPixelSize, bool orient) {
  Decompressor d;
  std::vector<std::uint8_t> icc;
  int orientation = 1;
  SourceLayout layout = SourceLayout::RGBA;
  if (!readHeader(d, file, icc, orientation, layout))
    corruptJpeg(d.err.message);
  // The checks throw from inside the protected region; no libjpeg state is left half-built since
  // the Decompressor is destroyed either way.
  std::optional<SampleConverter> converter;
  Bitmap out;
  if (const auto colour = dcThumbnailColour(&d.cinfo, maxPixelSize)) {
    converter.emplace(icc, layout == SourceLayout::RGBA ? SourceLayout::RGB : layout, 8);
    out = eighthBitmap(decodeJpegEighth(file, *colour, maxPixelSize), *converter);
  } else {
    if (!chooseScale(d, maxPixelSize))
      corruptJpeg(d.err.message);
    std::optional<JpegEighth> eighth;
    if (const auto colour = sequentialEighthColour(d.cinfo, maxPixelSize))
      eighth = decodeSequentialEighth(file, *colour, maxPixelSize);
    // The 1/8 picture comes as grey or RGB samples, never as the RGBA libjpeg writes directly.
    if (layout != SourceLayout::RGBA || eighth)
      converter.emplace(icc, layout == SourceLayout::RGBA ? SourceLayout::RGB : layout, 8);
    std::optional<RowResampler> resampler =
        rowResamplerFor(d.cinfo, maxPixelSize, orient ? orientation : 1);
    std::vector<std::uint8_t> row;
    if (eighth)
      deliverEighth(*eighth, *converter, resampler ? &*resampler : nullptr, out);
    else if (!decodeRows(d, maxPixelSize, converter ? &*converter : nullptr,
                         resampler ? &*resampler : nullptr, out, row))
      corruptJpeg(d.err.message);
    if (resampler)
      return resampler->finish();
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
