#include "imaging/codecs/PngDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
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

// Runs inside setjmp: the caller holds every object with a destructor.
struct Decoded {
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> icc;
  int width = 0;
  int height = 0;
  int bits = 8;
  int channels = 4;
  int orientation = 1;
  std::vector<png_bytep> rows;
};

bool readAll(PngState& s, Reader& reader, Decoded& d, bool headerOnly) {
  if (setjmp(png_jmpbuf(s.png)))
    return false;
  png_set_read_fn(s.png, &reader, readBytes);
  png_set_user_limits(s.png, static_cast<png_uint_32>(Limits::maxSide),
                      static_cast<png_uint_32>(Limits::maxSide));
  png_set_chunk_malloc_max(s.png, 64u << 20);
  png_read_info(s.png, s.info);
  d.width = static_cast<int>(png_get_image_width(s.png, s.info));
  d.height = static_cast<int>(png_get_image_height(s.png, s.info));
  png_bytep exif = nullptr;
  png_uint_32 exifLength = 0;
  if (png_get_eXIf_1(s.png, s.info, &exifLength, &exif) != 0 && exif != nullptr)
    d.orientation =
        exifOrientation(std::span(reinterpret_cast<const std::byte*>(exif), exifLength));
  if (headerOnly)
    return true;
  // The decoded rows (16-bit RGBA at most) and the bitmap. (No exception may pass through
  // here: libpng's errors leave this function by longjmp.)
  if (!withinDecodeLimits(d.width, d.height, 16))
    png_error(s.png, "image too large");
  const int colorType = png_get_color_type(s.png, s.info);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(s.png);
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(s.png, s.info) < 8)
    png_set_expand_gray_1_2_4_to_8(s.png);
  if (png_get_valid(s.png, s.info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(s.png);
  if (png_get_bit_depth(s.png, s.info) == 16)
    png_set_swap(s.png); // native (little-endian) 16-bit samples for lcms2
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  d.bits = png_get_bit_depth(s.png, s.info);
  d.channels = png_get_channels(s.png, s.info);
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(s.png, s.info, &name, &compression, &profile, &profileLength) != 0)
    d.icc.assign(profile, profile + profileLength);
  const std::size_t rowBytes = png_get_rowbytes(s.png, s.info);
  d.samples.resize(rowBytes * static_cast<std::size_t>(d.height));
  d.rows.resize(static_cast<std::size_t>(d.height));
  for (int y = 0; y < d.height; ++y)
    d.rows[static_cast<std::size_t>(y)] = d.samples.data() + rowBytes * static_cast<std::size_t>(y);
  png_read_image(s.png, d.rows.data());
  png_read_end(s.png, nullptr);
  return true;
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
  if (!readAll(state, reader, d, false))
    throw ImagingError("cannot decode PNG: " + reader.message);
  const SampleConverter converter(d.icc, layoutFor(d.channels), d.bits);
  Bitmap out;
  out.width = d.width;
  out.height = d.height;
  out.format = converter.outputFormat();
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  for (int y = 0; y < d.height; ++y)
    converter.convertRow(d.rows[static_cast<std::size_t>(y)], out.row(y), d.width);
  d.samples = {};
  reduceToFit(out, maxPixelSize);
  return applyOrientation(std::move(out), d.orientation);
}

StoredHeader readPngHeader(std::span<const std::byte> file) {
  Reader reader{file, 0, {}};
  PngState state;
  setUp(state, reader);
  Decoded d;
  if (!readAll(state, reader, d, true))
    throw ImagingError("cannot read PNG header: " + reader.message);
  return {d.width, d.height, d.orientation};
}

} // namespace imaging
