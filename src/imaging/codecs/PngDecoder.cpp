#include "imaging/codecs/PngDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/bitmap/RowShrinker.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/ExifOrientation.hpp"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>

namespace imaging {
namespace {

struct Reader {
  std::span<const std::byte> file;
  std::size_t offset = 0;
  std::string message;
};

void onError(png_structp png, png_const_charp text) {
  auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
  reader->message = text != nullptr ? text : "error";
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->file.size() - reader->offset < length)
    png_error(png, "truncated file");
  std::memcpy(out, reader->file.data() + reader->offset, length);
  reader->offset += length;
}

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngState() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

void setUp(PngState& s, Reader& reader) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
  if (s.png == nullptr)
    throw ImagingError("cannot create PNG reader");
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr)
    throw ImagingError("cannot create PNG reader");
}

// What the header says, after the transforms to 8- or 16-bit grey, grey + alpha, RGB or RGBA.
struct Decoded {
  std::vector<std::uint8_t> icc;
  int width = 0;
  int height = 0;
  int bits = 8;
  int channels = 4;
  int orientation = 1;
  bool interlaced = false;
  std::size_t rowBytes = 0;
  // One row as stored in the file, before the transforms.
  std::size_t fileRowBytes = 0;
};

// Reads the chunks before the pixels and sets up the transforms. Runs inside setjmp: the caller
// holds every object with a destructor, and no exception may pass through here (libpng's errors
// leave by longjmp).
bool readHeader(PngState& s, Reader& reader, Decoded& d, bool headerOnly) {
  if (setjmp(png_jmpbuf(s.png)))
    return false;
  png_set_read_fn(s.png, &reader, readBytes);
  png_set_user_limits(s.png, static_cast<png_uint_32>(Limits::maxSide),
                      static_cast<png_uint_32>(Limits::maxSide));
  png_set_chunk_malloc_max(s.png, 64u << 20);
  png_read_info(s.png, s.info);
  d.width = static_cast<int>(png_get_image_width(s.png, s.info));
  d.height = static_cast<int>(png_get_image_height(s.png, s.info));
  d.fileRowBytes = png_get_rowbytes(s.png, s.info);
  png_bytep exif = nullptr;
  png_uint_32 exifLength = 0;
  if (png_get_eXIf_1(s.png, s.info, &exifLength, &exif) != 0 && exif != nullptr)
    d.orientation =
        exifOrientation(std::span(reinterpret_cast<const std::byte*>(exif), exifLength));
  if (headerOnly)
    return true;
  const int colorType = png_get_color_type(s.png, s.info);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(s.png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(s.png, s.info) < 8)
    png_set_expand_gray_1_2_4_to_8(s.png);
  if (png_get_valid(s.png, s.info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(s.png);
  if (png_get_bit_depth(s.png, s.info) == 16)
    png_set_swap(s.png); // native (little-endian) 16-bit samples for lcms2
  d.interlaced = png_set_interlace_handling(s.png) > 1;
  png_read_update_info(s.png, s.info);
  d.bits = png_get_bit_depth(s.png, s.info);
  d.channels = png_get_channels(s.png, s.info);
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &profileLength) != 0)
    d.icc.assign(profile, profile + profileLength);
  d.rowBytes = png_get_rowbytes(s.png, s.info);
  return true;
}

// Reads the pixels into `rows`: row by row, each converted as it arrives (it never holds more
// than one row of the file), or, for an interlaced file whose passes each cover the whole
// picture, all rows into `samples` first. Runs inside setjmp like readHeader; the objects are
// the caller's.
bool readPixels(PngState& s, const Decoded& d, const SampleConverter& converter,
                std::vector<std::uint8_t>& samples, std::vector<png_bytep>& pointers,
                RowShrinker& rows) {
  if (setjmp(png_jmpbuf(s.png)))
    return false;
  if (d.interlaced) {
    for (int y = 0; y < d.height; ++y)
      pointers[static_cast<std::size_t>(y)] = samples.data() + d.rowBytes * std::size_t(y);
    png_read_image(s.png, pointers.data());
    for (int y = 0; y < d.height; ++y) {
      converter.convertRow(pointers[static_cast<std::size_t>(y)], rows.nextRow(), d.width);
      rows.commitRow();
    }
  } else {
    for (int y = 0; y < d.height; ++y) {
      png_read_row(s.png, samples.data(), nullptr);
      converter.convertRow(samples.data(), rows.nextRow(), d.width);
      rows.commitRow();
    }
  }
  png_read_end(s.png, nullptr);
  return true;
}

// The bytes of compressed pixel data: the sum of the IDAT chunks' lengths, walking the chunk
// list of a file whose signature and header libpng has already accepted. A chunk list that runs
// past the end counts what is there; libpng reports the damage when it gets there.
std::uint64_t compressedPixelBytes(std::span<const std::byte> file) {
  std::uint64_t total = 0;
  std::size_t at = 8; // the signature
  while (file.size() - at >= 12) {
    const auto byte = [&](std::size_t i) { return std::to_integer<std::uint32_t>(file[at + i]); };
    const std::uint64_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
      total += length;
    if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0 || length > file.size() - at - 12)
      break;
    at += 12 + static_cast<std::size_t>(length);
  }
  return total;
}

// Deflate shrinks a run of equal bytes by up to 1032 times, so a file of a few hundred kilobytes
// can claim hundreds of megabytes of pixels that take seconds to inflate and then say nothing.
// Photographs compress by a few times, flat artwork by tens; beyond `maxInflation` a large
// picture is refused before its rows are read. Pictures of up to `freelyInflated` bytes of rows
// inflate in well under a second whatever their data, and are not judged.
constexpr std::uint64_t maxInflation = 256;
constexpr std::uint64_t freelyInflated = std::uint64_t{256} << 20;

bool inflatesTooFar(std::span<const std::byte> file, const Decoded& d) {
  const std::uint64_t rows = std::uint64_t{d.fileRowBytes + 1} * std::uint64_t(d.height);
  return rows > freelyInflated && compressedPixelBytes(file) * maxInflation < rows;
}

SourceLayout layoutFor(int channels) {
  switch (channels) {
  case 1:
    return SourceLayout::Grey;
  case 2:
    return SourceLayout::GreyAlpha;
  case 3:
    return SourceLayout::RGB;
  default:
    return SourceLayout::RGBA;
  }
}

} // namespace

Bitmap decodePng(std::span<const std::byte> file, int maxPixelSize) {
  Reader reader{file, 0, {}};
  PngState state;
  setUp(state, reader);
  Decoded d;
  if (!readHeader(state, reader, d, false))
    throw ImagingError("cannot decode PNG: " + reader.message);
  checkDecodeSize(d.width, d.height, 1, "PNG");
  if (inflatesTooFar(file, d))
    refuseDecodeCost(maxPixelSize, "PNG");
  const SampleConverter converter(d.icc, layoutFor(d.channels), d.bits);
  const int factor = RowShrinker::factorFor(d.width, d.height, maxPixelSize);
  const std::int64_t rowsHeld = d.interlaced ? d.height : 1;
  checkDecodeBytes(
      static_cast<std::int64_t>(d.rowBytes) * rowsHeld +
          RowShrinker::workingBytes(d.width, d.height, factor, converter.outputFormat()),
      maxPixelSize, "PNG");
  std::vector<std::uint8_t> samples(d.rowBytes * static_cast<std::size_t>(rowsHeld));
  std::vector<png_bytep> pointers(d.interlaced ? static_cast<std::size_t>(d.height) : 0);
  RowShrinker rows(d.width, d.height, factor, converter.outputFormat(), Encoding::SRGB);
  if (!readPixels(state, d, converter, samples, pointers, rows))
    throw ImagingError("cannot decode PNG: " + reader.message);
  samples = {};
  Bitmap out = rows.finish();
  reduceToFit(out, maxPixelSize);
  return applyOrientation(std::move(out), d.orientation);
}

StoredHeader readPngHeader(std::span<const std::byte> file) {
  Reader reader{file, 0, {}};
  PngState state;
  setUp(state, reader);
  Decoded d;
  if (!readHeader(state, reader, d, true))
    throw ImagingError("cannot read PNG header: " + reader.message);
  return {d.width, d.height, d.orientation};
}

} // namespace imaging
