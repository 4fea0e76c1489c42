#pragma once

// JPEG on the stand-in, through TurboJPEG: the size of an uploaded picture (read from its
// header, which also tells a JPEG from anything else), reduced variants for the image hosts
// and the service's picture variants (decoded at a DCT scale, so a reduction costs a fraction of
// a full decode) and the encoding of generated demo pictures. Pictures over 100 megapixels are
// refused before anything is decoded.

#include "standin/images/Pixels.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct PixelSize {
  int width = 0;
  int height = 0;
};

inline constexpr long long maxPixels = 100'000'000;

// The pixel size of a JPEG, or nothing when `bytes` is not one (or is too large).
std::optional<PixelSize> jpegSize(std::string_view bytes);

// `bytes` decoded at the smallest DCT scale whose long edge is still at least `longEdge` and
// encoded again; the picture itself when no scale reduces it. Nothing when it does not decode.
std::optional<std::string> reduceJpeg(std::string_view bytes, int longEdge);

// `bytes` upright (their EXIF orientation applied) and fitted into `longEdge` on the long side,
// area-averaged, encoded again; the bytes themselves when they are upright and fit already.
// Nothing when they do not decode.
std::optional<std::string> uprightJpeg(std::string_view bytes, int longEdge);

// The size of a JPEG as shown (width and height swapped for an orientation that turns it a
// quarter), or nothing when `bytes` is not one.
std::optional<PixelSize> shownSize(std::string_view bytes);

// `bytes` decoded at the smallest DCT scale whose long edge is still at least `longEdge`, as
// stored (no orientation applied); nothing when they do not decode.
std::optional<RgbImage> decodeJpeg(std::string_view bytes, int longEdge);

// Encodes packed 8-bit RGB pixels.
std::string encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height, int quality);

} // namespace standin
