#pragma once

// The libheif calls every HEIF reader shares: owning handles, opening a file held in memory, and
// decoding one image handle to an RGBA bitmap in sRGB primaries within a decode budget.
//
// libheif is opened on the first HEIF file (SharedLibrary.hpp), not at start: it brings several
// video codec libraries whose loading costs every start of the program. Its functions are
// called through `heifApi()`; the header is used for its types only.

#include "imaging/Bitmap.hpp"

#include <cstdint>
#include <libheif/heif.h>
#include <memory>
#include <span>
#include <vector>

namespace imaging {

// The libheif functions the readers call, each as heif_<name>.
#define IMAGING_HEIF_FUNCTIONS(X)                                                                  \
  X(context_alloc)                                                                                 \
  X(context_free)                                                                                  \
  X(context_set_maximum_image_size_limit)                                                          \
  X(context_read_from_memory_without_copy)                                                         \
  X(context_read_from_reader)                                                                      \
  X(context_get_primary_image_handle)                                                              \
  X(image_handle_release)                                                                          \
  X(image_handle_get_width)                                                                        \
  X(image_handle_get_height)                                                                       \
  X(image_handle_get_luma_bits_per_pixel)                                                          \
  X(image_handle_get_list_of_thumbnail_IDs)                                                        \
  X(image_handle_get_thumbnail)                                                                    \
  X(image_handle_get_color_profile_type)                                                           \
  X(image_handle_get_raw_color_profile_size)                                                       \
  X(image_handle_get_raw_color_profile)                                                            \
  X(image_handle_get_nclx_color_profile)                                                           \
  X(nclx_color_profile_free)                                                                       \
  X(decode_image)                                                                                  \
  X(image_release)                                                                                 \
  X(image_get_plane_readonly)                                                                      \
  X(image_get_width)                                                                               \
  X(image_get_height)                                                                              \
  X(image_get_bits_per_pixel_range)

struct HeifApi {
#define IMAGING_HEIF_POINTER(name) decltype(&::heif_##name) name = nullptr;
  IMAGING_HEIF_FUNCTIONS(IMAGING_HEIF_POINTER)
#undef IMAGING_HEIF_POINTER
};

// libheif's functions, the library opened on the first call. Throws ImagingError "cannot read
// HEIF: <reason>" when the library or one of its functions is missing; every later call throws
// the same.
const HeifApi& heifApi();

struct HeifContextFree {
  void operator()(heif_context* c) const { heifApi().context_free(c); }
};
struct HeifHandleFree {
  void operator()(heif_image_handle* h) const { heifApi().image_handle_release(h); }
};
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandlePtr = std::unique_ptr<heif_image_handle, HeifHandleFree>;

// Throws ImagingError "<what>: <libheif's message>" unless `error` is Ok.
void checkHeif(heif_error error, const char* what);

// A context with libheif's image size limit set, before any box is parsed.
HeifContextPtr newHeifContext();

// A context reading the caller's buffer, which must outlive it. A file with more items than any
// camera writes is refused before libheif parses it (checkHeifItemCount).
HeifContextPtr openHeif(std::span<const std::byte> file);

HeifHandlePtr heifPrimaryImage(heif_context* context);

// What decoding a handle holds at once: libheif's planes, its interleaved RGBA conversion and
// our bitmap (the planes are gone by the time the bitmap is made).
std::int64_t heifDecodeBytes(const heif_image_handle* handle);

// The raw ICC profile, or one made from nclx primaries other than sRGB's; empty otherwise.
std::vector<std::uint8_t> heifProfile(const heif_image_handle* handle);

// Decodes one handle (with the file's transformations) to RGBA in sRGB primaries, U16 when
// deeper than 8 bits, after checking the pixel caps and the budget of a decode reduced to
// `maxPixelSize`.
Bitmap decodeHeifHandle(heif_image_handle* handle, int maxPixelSize);

} // namespace imaging
