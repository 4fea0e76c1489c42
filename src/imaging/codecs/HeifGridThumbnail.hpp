#pragma once

// Thumbnails and other reductions of HEIF grid images, made tile by tile. libheif decodes a grid
// whole: the full canvas is held and every tile reference decoded, even when thousands of them
// name one coded picture. Here each distinct coded tile is decoded once, on its own, and
// averaged straight into a canvas (about twice a thumbnail's size, the output's size for larger
// reductions) at every place the grid puts it; the grid's transformations (clap, irot, imir, in
// the order the file associates them) are applied to that canvas, which is then resampled to the
// output size.
//
// The work is bounded: at most 256 × 256 tile placements; the distinct tiles' pixels (each decode
// counted as at least 256 × 256) within the pixel cap of a whole decode; each tile's decode and
// the canvas within the reduced decode's budget.

#include "imaging/Bitmap.hpp"

#include <cstddef>
#include <optional>
#include <span>

namespace imaging {

// A thumbnail (long side `maxPixelSize`, never enlarged) of the file's primary image when that is
// a grid of coded pictures without an alpha plane; nullopt for any other primary image. Throws
// ImagingError for a damaged file and, "HEIF too costly …" (refuseDecodeCost), beyond the bounds.
std::optional<Bitmap> decodeHeifGridThumbnail(std::span<const std::byte> file, int maxPixelSize);

} // namespace imaging
