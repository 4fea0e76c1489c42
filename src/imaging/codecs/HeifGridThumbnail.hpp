#pragma once

// Thumbnails of HEIF grid images, reduced tile by tile. libheif decodes a grid whole: the full
// canvas is held and every tile reference decoded, even when thousands of them name one coded
// picture. Here each distinct coded tile is decoded once, on its own, and averaged straight into
// a canvas of about twice the thumbnail's size at every place the grid puts it; the grid's
// transformations (clap, irot, imir, in the order the file associates them) are applied to that
// canvas, which is then resampled to the thumbnail.
//
// The work is bounded: at most 256 × 256 tile placements; the distinct tiles' pixels (each decode
// counted as at least 256 × 256) within the pixel cap of a whole decode; each tile's decode and
// the canvas within the thumbnail budget.

#include "imaging/Bitmap.hpp"

#include <cstddef>
#include <optional>
#include <span>

namespace imaging {

// A thumbnail (long side `maxPixelSize`, never enlarged) of the file's primary image when that is
// a grid of coded pictures without an alpha plane; nullopt for any other primary image. Throws
// ImagingError for a damaged file and, "HEIF too costly for a thumbnail", beyond the bounds.
std::optional<Bitmap> decodeHeifGridThumbnail(std::span<const std::byte> file, int maxPixelSize);

} // namespace imaging
