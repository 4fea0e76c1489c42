#include "imaging/codecs/HeifDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/FileBytes.hpp"

#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <string>
#include <vector>

namespace imaging {
namespace {

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextFree>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleFree>;
using ImagePtr = std::unique_ptr<heif_image, ImageFree>;

void check(heif_error error, const char* what) {
  if (error.code != heif_error_Ok)
    throw ImagingError(std::string(what) + ": " + (error.message ? error.message : "error"));
}

// The context reads from the caller's buffer, which outlives it.
ContextPtr openContext(std::span<const std::byte> file) {
  ContextPtr context(heif_context_alloc());
  if (!context)
    throw ImagingError("cannot create HEIF reader");
  heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(Limits::maxSide));
  check(
      heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr),
      "cannot read HEIF");
  return context;
}

// libheif reads the boxes through these calls from the opened file, skipping the coded data.
struct FileReader {
  const ImageFile& file;
  std::int64_t position = 0;

  static std::int64_t tell(void* self) { return static_cast<FileReader*>(self)->position; }
  static int read(void* data, std::size_t size, void* self) {
    auto& reader = *static_cast<FileReader*>(self);
    try {
      if (reader.file.readAt(reader.position, data, size) != size)
        return 1;
    } catch (const ImagingError&) {
      return 1;
    }
    reader.position += static_cast<std::int64_t>(size);
    return 0;
  }
  static int seek(std::int64_t position, void* self) {
    auto& reader = *static_cast<FileReader*>(self);
    if (position < 0 || position > reader.file.size())
      return 1;
    reader.position = position;
    return 0;
  }
  static heif_reader_grow_status grow(std::int64_t size, void* self) {
    return size <= static_cast<FileReader*>(self)->file.size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
  }
  static const heif_reader calls;
};

const heif_reader FileReader::calls = {1, tell, read, seek, grow};

HandlePtr primaryImage(heif_context* context) {
  heif_image_handle* handle = nullptr;
  check(heif_context_get_primary_image_handle(context, &handle), "cannot read HEIF");
  return HandlePtr(handle);
}

// What decoding a handle holds at once, per pixel: libheif's planes, its interleaved RGBA
// conversion and our bitmap (the planes are gone by the time the bitmap is made): 8 bytes at
// 8 bits, 16 deeper.
std::int64_t bytesPerPixel(const heif_image_handle* handle) {
  return heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 16 : 8;
}

// The pixel caps, and the bytes against the budget of a decode reduced to `maxPixelSize`.
void checkSize(const heif_image_handle* handle, int maxPixelSize) {
  const int width = heif_image_handle_get_width(handle);
  const int height = heif_image_handle_get_height(handle);
  checkDecodeSize(width, height, 1, "HEIF");
  checkDecodeBytes(std::int64_t{width} * height * bytesPerPixel(handle), maxPixelSize, "HEIF");
}

std::vector<std::uint8_t> profileOf(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    std::vector<std::uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle));
    if (!icc.empty() &&
        heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
      return icc;
    return {};
  }
  heif_color_profile_nclx* nclx = nullptr;
  if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok ||
      nclx == nullptr)
    return {};
  std::vector<std::uint8_t> icc;
  const auto primaries = nclx->color_primaries;
  if (primaries != heif_color_primaries_ITU_R_BT_709_5 &&
      primaries != heif_color_primaries_unspecified) {
    const double xy[8] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                          nclx->color_primary_green_x, nclx->color_primary_green_y,
                          nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                          nclx->color_primary_white_x, nclx->color_primary_white_y};
    icc = rgbProfileFromPrimaries(xy);
  }
  heif_nclx_color_profile_free(nclx);
  return icc;
}

// Decodes one handle to an RGBA bitmap in sRGB primaries, within the budget of a decode reduced
// to `maxPixelSize`.
Bitmap decodeHandle(heif_image_handle* handle, int maxPixelSize) {
  checkSize(handle, maxPixelSize);
  const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle);
  const bool deep = lumaBits > 8;
  heif_image* raw = nullptr;
  check(heif_decode_image(handle, &raw, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA,
                          nullptr),
        "cannot decode HEIF");
  ImagePtr image(raw);
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr)
    throw ImagingError("cannot decode HEIF");
  Bitmap out;
  out.width = heif_image_get_width(image.get(), heif_channel_interleaved);
  out.height = heif_image_get_height(image.get(), heif_channel_interleaved);
  out.format = deep ? SampleFormat::U16 : SampleFormat::U8;
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  const int bits =
      deep ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* in = plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
    if (!deep || bits == 16) {
      std::memcpy(out.row(y), in, out.rowBytes());
      continue;
    }
    // Widen 10- or 12-bit samples to the full 16-bit range.
    auto* dst = reinterpret_cast<std::uint16_t*>(out.row(y));
    const std::uint32_t max = (1u << bits) - 1;
    for (int i = 0; i < out.width * 4; ++i) {
      std::uint16_t v;
      std::memcpy(&v, in + i * 2, 2);
      dst[i] =
          static_cast<std::uint16_t>((std::min<std::uint32_t>(v, max) * 65535u + max / 2) / max);
    }
  }
  const std::vector<std::uint8_t> icc = profileOf(handle);
  if (!icc.empty()) {
    const SampleConverter converter(icc, SourceLayout::RGBA, deep ? 16 : 8);
    for (int y = 0; y < out.height; ++y)
      converter.convertRow(out.row(y), out.row(y), out.width);
  }
  return out;
}

// The first thumbnail item of the primary image, if it has one.
HandlePtr thumbnailOf(heif_image_handle* primary) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) < 1)
    return nullptr;
  heif_image_handle* thumb = nullptr;
  check(heif_image_handle_get_thumbnail(primary, id, &thumb), "cannot read HEIF thumbnail");
  return HandlePtr(thumb);
}

} // namespace

// libheif decodes whole pictures only (a grid's every tile, however many times it names one
// coded picture). So a thumbnail comes from the file's own thumbnail item when that is large
// enough, and is otherwise refused when decoding the picture would hold more than a thumbnail's
// budget.
Bitmap decodeHeif(std::span<const std::byte> file, int maxPixelSize) {
  ContextPtr context = openContext(file);
  HandlePtr handle = primaryImage(context.get());
  if (isThumbnail(maxPixelSize)) {
    if (HandlePtr thumbnail = thumbnailOf(handle.get());
        thumbnail && std::max(heif_image_handle_get_width(thumbnail.get()),
                              heif_image_handle_get_height(thumbnail.get())) >= maxPixelSize) {
      Bitmap out = decodeHandle(thumbnail.get(), maxPixelSize);
      reduceToFit(out, maxPixelSize);
      return out;
    }
  }
  Bitmap out = decodeHandle(handle.get(), maxPixelSize);
  reduceToFit(out, maxPixelSize);
  return out;
}

std::optional<Bitmap> decodeHeifThumbnail(std::span<const std::byte> file) {
  ContextPtr context = openContext(file);
  HandlePtr handle = primaryImage(context.get());
  HandlePtr thumbnail = thumbnailOf(handle.get());
  if (!thumbnail)
    return std::nullopt;
  return decodeHandle(thumbnail.get(), DecodeCaps::thumbnailSide);
}

HeifHeader readHeifHeader(const std::filesystem::path& path) {
  const ImageFile file(path);
  ContextPtr context(heif_context_alloc());
  if (!context)
    throw ImagingError("cannot create HEIF reader");
  heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(Limits::maxSide));
  FileReader reader{file};
  check(heif_context_read_from_reader(context.get(), &FileReader::calls, &reader, nullptr),
        "cannot read HEIF");
  HandlePtr handle = primaryImage(context.get());
  return {heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
          profileOf(handle.get())};
}

} // namespace imaging
