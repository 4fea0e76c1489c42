/*
 * Binds libheif's functions at run time and takes a HEIF picture from bytes in memory to an RGBA
 * bitmap. A decode runs from openHeif through heifPrimaryImage to decodeHeifHandle, which checks
 * the cost, lets libheif decode, copies the plane and converts its colours. Every libheif call,
 * including those of the owning pointers' deleters, goes through the one table heifApi() fills on
 * first use. libheif's error codes become ImagingError through checkHeif, except in the profile
 * lookup, where a failure means no profile.
 */
#include "imaging/codecs/HeifLibrary.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/system/SharedLibrary.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/HeifBoxes.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace imaging {
namespace {

// libheif's file name: its major version, which the header we build with belongs to.
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "libheif's file name assumes version 1");
constexpr const char* heifFileName = "libheif.so.1";

struct ImageFree {
  void operator()(heif_image* i) const { heifApi().image_release(i); }
};
using ImagePtr = std::unique_ptr<heif_image, ImageFree>;

// The pixel caps, and the bytes against the budget of a decode reduced to `maxPixelSize`.
void checkSize(const heif_image_handle* handle, int maxPixelSize) {
  const int width = heifApi().image_handle_get_width(handle);
  const int height = heifApi().image_handle_get_height(handle);
  checkDecodeSize(width, height, 1, "HEIF");
  checkDecodeBytes(heifDecodeBytes(handle), maxPixelSize, "HEIF");
}

// Copies libheif's interleaved plane into a bitmap, widening 10- or 12-bit samples to the full
// 16-bit range.
Bitmap copyPlane(const heif_image* image, bool deep) {
  int stride = 0;
  const std::uint8_t* plane =
      heifApi().image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  // Refused before stride is used, as it may still be 0 when there is no plane.
  if (plane == nullptr)
    throw ImagingError("cannot decode HEIF");
  Bitmap out;
  // The size comes from the decoded image and not from its handle, because it has to match the
  // plane the rows are read from.
  out.width = heifApi().image_get_width(image, heif_channel_interleaved);
  out.height = heifApi().image_get_height(image, heif_channel_interleaved);
  out.format = deep ? SampleFormat::U16 : SampleFormat::U8;
  out.data.resize(out.rowBytes() * static_cast<std::size_t>(out.height));
  const int bits =
      deep ? heifApi().image_get_bits_per_pixel_range(image, heif_channel_interleaved) : 8;
  for (int y = 0; y < out.height; ++y) {
    // Rows lie stride bytes apart, which can be more than their pixels take, so the plane is
    // copied row by row and not in one piece.
    const std::uint8_t* in = plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
    // 8-bit and true 16-bit samples already span their whole range and need no scaling.
    if (!deep || bits == 16) {
      std::memcpy(out.row(y), in, out.rowBytes());
      continue;
    }
    auto* dst = reinterpret_cast<std::uint16_t*>(out.row(y));
    const std::uint32_t max = (1u << bits) - 1;
    // Four samples a pixel, so alpha is widened with the colours and opaque stays opaque.
    for (int i = 0; i < out.width * 4; ++i) {
      std::uint16_t v;
      std::memcpy(&v, in + i * 2, 2);
      // Adding max / 2 rounds to nearest. At 10 bits max is 1023, so 0 stays 0, 512 becomes 32800
      // and 1023 becomes 65535. The clamp keeps a stray sample above max from wrapping in 16 bits.
      dst[i] =
          static_cast<std::uint16_t>((std::min<std::uint32_t>(v, max) * 65535u + max / 2) / max);
    }
  }
  return out;
}

} // namespace

const HeifApi& heifApi() {
  static SharedLibrary library(heifFileName);
  // Filled from the same macro list that declares the table's fields, so a function added to that
  // list is both declared and looked up. The library is declared first because this initialiser
  // uses it.
  static const HeifApi api = [] {
    HeifApi found;
#define IMAGING_HEIF_FIND(name) library.find(found.name, "heif_" #name);
    IMAGING_HEIF_FUNCTIONS(IMAGING_HEIF_FIND)
#undef IMAGING_HEIF_FIND
    return found;
  }();
  // Tested outside the initialisers, so it runs on every call and not only on the one that opened
  // the library.
  if (!library.failure().empty())
    throw ImagingError("cannot read HEIF: " + library.failure());
  return api;
}

void checkHeif(heif_error error, const char* what) {
  if (error.code != heif_error_Ok)
    throw ImagingError(std::string(what) + ": " + (error.message ? error.message : "error"));
}

HeifContextPtr newHeifContext() {
  HeifContextPtr context(heifApi().context_alloc());
  if (!context)
    throw ImagingError("cannot create HEIF reader");
  heifApi().context_set_maximum_image_size_limit(context.get(), static_cast<int>(Limits::maxSide));
  return context;
}

HeifContextPtr openHeif(std::span<const std::byte> file) {
  checkHeifItemCount(file);
  HeifContextPtr context = newHeifContext();
  checkHeif(heifApi().context_read_from_memory_without_copy(context.get(), file.data(), file.size(),
                                                            nullptr),
            "cannot read HEIF");
  return context;
}

HeifHandlePtr heifPrimaryImage(heif_context* context) {
  heif_image_handle* handle = nullptr;
  // Throws before the handle is given an owner; on success the returned pointer releases it.
  checkHeif(heifApi().context_get_primary_image_handle(context, &handle), "cannot read HEIF");
  return HeifHandlePtr(handle);
}

// 8 bytes a pixel at 8 bits, 16 deeper.
std::int64_t heifDecodeBytes(const heif_image_handle* handle) {
  const std::int64_t perPixel = heifApi().image_handle_get_luma_bits_per_pixel(handle) > 8 ? 16 : 8;
  // The width is widened to 64 bits first, so the product is not computed in int. 4000 × 3000
  // pixels at 8 bits give 96,000,000 bytes, and twice that at 10 bits.
  return std::int64_t{heifApi().image_handle_get_width(handle)} *
         heifApi().image_handle_get_height(handle) * perPixel;
}

std::vector<std::uint8_t> heifProfile(const heif_image_handle* handle) {
  const heif_color_profile_type type = heifApi().image_handle_get_color_profile_type(handle);
  // An embedded ICC profile decides alone: if it is empty or cannot be read, the result is empty
  // and nclx is not tried. Callers take empty to mean that no conversion is needed.
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    std::vector<std::uint8_t> icc(heifApi().image_handle_get_raw_color_profile_size(handle));
    if (!icc.empty() &&
        heifApi().image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
      return icc;
    return {};
  }
  heif_color_profile_nclx* nclx = nullptr;
  if (heifApi().image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok ||
      nclx == nullptr)
    return {};
  std::vector<std::uint8_t> icc;
  const auto primaries = nclx->color_primaries;
  // BT.709 primaries are those of sRGB, so they need no profile; unspecified ones are treated
  // alike.
  if (primaries != heif_color_primaries_ITU_R_BT_709_5 &&
      primaries != heif_color_primaries_unspecified) {
    // x before y for red, green, blue and then white. Only these chromaticities enter the profile;
    // the nclx transfer function is not read.
    const double xy[8] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                          nclx->color_primary_green_x, nclx->color_primary_green_y,
                          nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                          nclx->color_primary_white_x, nclx->color_primary_white_y};
    icc = rgbProfileFromPrimaries(xy);
  }
  heifApi().nclx_color_profile_free(nclx);
  return icc;
}

// maxPixelSize only sets the budget here: the bitmap keeps the decoded size, and reducing it is
// left to the caller.
Bitmap decodeHeifHandle(heif_image_handle* handle, int maxPixelSize) {
  // Must come before decode_image, which allocates the planes this check is meant to bound.
  checkSize(handle, maxPixelSize);
  // The same threshold as in heifDecodeBytes, so the bytes checked fit the layout asked for.
  const bool deep = heifApi().image_handle_get_luma_bits_per_pixel(handle) > 8;
  heif_image* raw = nullptr;
  checkHeif(heifApi().decode_image(
                handle, &raw, heif_colorspace_RGB,
                deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA, nullptr),
            "cannot decode HEIF");
  // Owned before copyPlane runs, so the image is released even when that throws.
  const ImagePtr image(raw);
  Bitmap out = copyPlane(image.get(), deep);
  const std::vector<std::uint8_t> icc = heifProfile(handle);
  if (!icc.empty()) {
    // 16 and not the picture's own depth, since copyPlane has already widened 10- and 12-bit
    // samples. Each row is converted in place.
    const SampleConverter converter(icc, SourceLayout::RGBA, deep ? 16 : 8);
    for (int y = 0; y < out.height; ++y)
      converter.convertRow(out.row(y), out.row(y), out.width);
  }
  return out;
}

} // namespace imaging
