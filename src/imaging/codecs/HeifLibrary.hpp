#pragma once

// The libheif calls every HEIF reader shares: owning handles, opening a file held in memory, and
// decoding one image handle to an RGBA bitmap in sRGB primaries within a decode budget.

#include "imaging/Bitmap.hpp"

#include <cstdint>
#include <libheif/heif.h>
#include <memory>
#include <span>
#include <vector>

namespace imaging {

struct HeifContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandlePtr = std::unique_ptr<heif_image_handle, HeifHandleFree>;

// Throws ImagingError "<what>: <libheif's message>" unless `error` is Ok.
void checkHeif(heif_error error, const char* what);

// A context with libheif's image size limit set, before any box is parsed.
HeifContextPtr newHeifContext();

// A context reading the caller's buffer, which must outlive it.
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
