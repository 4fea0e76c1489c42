/*
 * Sizes, decodes, reduces and encodes JPEGs through TurboJPEG. The decoding paths first go through
 * the header check, which bounds the pixel count before a pixel buffer is allocated, and then
 * through one scaled decode. Turning a picture upright adds an exact shrink and a rotation before
 * encoding. Unreadable input comes back as an empty optional, while a failed encode throws.
 */
#include "standin/images/Jpeg.hpp"

#include "standin/base/Error.hpp"
#include "standin/images/Exif.hpp"
#include "standin/images/Pixels.hpp"

#include <algorithm>
#include <memory>
#include <turbojpeg.h>

namespace standin {

namespace {

// One deleter serves both kinds of handle, since tjDestroy takes compressors and decompressors
// alike.
struct HandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

constexpr int reducedQuality = 88;

} // namespace

std::optional<PixelSize> jpegSize(std::string_view bytes) {
  Handle handle(tjInitDecompress());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // The product is taken in long long because two valid JPEG sides can overflow an int: 65,000 ×
  // 65,000 is over four billion.
  if (!handle ||
      tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colorspace) != 0 ||
      width <= 0 || height <= 0 || static_cast<long long>(width) * height > maxPixels) {
    return std::nullopt;
  }
  return PixelSize{width, height};
}

namespace {

// `bytes` decoded at the smallest DCT scale whose long edge is still at least `longEdge` (full
// size when no scale reduces it); nothing when they do not decode.
std::optional<RgbImage> decodeScaled(std::string_view bytes, const PixelSize& size, int longEdge) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  const int edge = std::max(size.width, size.height);
  // The smallest reduction that still covers `longEdge`.
  PixelSize best = size;
  for (int i = 0; i < count; ++i) {
    const auto& factor = factors[i];
    if (factor.num >= factor.denom) {
      continue;
    }
    // TJSCALED rounds up. For 4000×3000 and a `longEdge` of 960, 1/4 gives 1000×750 and is kept,
    // while 1/8 gives 500 and falls short. The areas fit an int because `jpegSize` has capped the
    // picture at 100 million pixels.
    if (TJSCALED(edge, factor) >= longEdge &&
        TJSCALED(size.width, factor) * TJSCALED(size.height, factor) < best.width * best.height) {
      best = {TJSCALED(size.width, factor), TJSCALED(size.height, factor)};
    }
  }
  Handle decoder(tjInitDecompress());
  RgbImage image{
      best.width, best.height,
      std::vector<unsigned char>(static_cast<std::size_t>(best.width) * best.height * 3)};
  // The pitch of 0 means rows packed without padding, which matches the buffer of width × height ×
  // 3 bytes.
  if (!decoder || tjDecompress2(decoder.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<unsigned long>(bytes.size()), image.pixels.data(),
                                best.width, 0, best.height, TJPF_RGB, TJFLAG_FASTDCT) != 0) {
    return std::nullopt;
  }
  return image;
}

} // namespace

std::optional<RgbImage> decodeJpeg(std::string_view bytes, int longEdge) {
  const auto size = jpegSize(bytes);
  return size ? decodeScaled(bytes, *size, longEdge) : std::nullopt;
}

std::optional<std::string> reduceJpeg(std::string_view bytes, int longEdge) {
  const auto size = jpegSize(bytes);
  if (!size) {
    return std::nullopt;
  }
  const auto image = decodeScaled(bytes, *size, longEdge);
  if (!image) {
    return std::nullopt;
  }
  // An unreduced picture goes back byte for byte, which spares it a second lossy encoding.
  if (image->width == size->width) {
    return std::string(bytes);
  }
  return encodeJpeg(image->pixels, image->width, image->height, reducedQuality);
}

std::optional<std::string> uprightJpeg(std::string_view bytes, int longEdge) {
  const auto size = jpegSize(bytes);
  if (!size) {
    return std::nullopt;
  }
  const int orientation = jpegOrientation(bytes);
  const auto fitted = fitInto(size->width, size->height, longEdge);
  if (orientation == 1 && fitted.width == size->width && fitted.height == size->height) {
    return std::string(bytes);
  }
  // The DCT scale only gets near the target, and `shrink` does the rest: 4000×3000 for 960 decodes
  // to 1000×750, then becomes 960×720, and orientation 6 turns that into 720×960. Fitting before
  // turning is sound because a quarter turn swaps the sides but keeps the long edge. The new file
  // carries no orientation tag, so viewers do not turn it again.
  auto image = decodeScaled(bytes, *size, std::max(fitted.width, fitted.height));
  if (!image) {
    return std::nullopt;
  }
  const auto upright = orient(shrink(*image, fitted.width, fitted.height), orientation);
  return encodeJpeg(upright.pixels, upright.width, upright.height, reducedQuality);
}

std::optional<PixelSize> shownSize(std::string_view bytes) {
  const auto size = jpegSize(bytes);
  if (!size) {
    return std::nullopt;
  }
  // Orientations 5 to 8 involve a quarter turn, so the stored height is the shown width.
  return jpegOrientation(bytes) >= 5 ? PixelSize{size->height, size->width} : *size;
}

// `rgb` must hold at least width × height × 3 bytes, as only its pointer reaches the encoder.
// Starting from a null `output` makes TurboJPEG allocate the buffer, so it is released with
// tjFree, after the copy on success.
std::string encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height, int quality) {
  Handle encoder(tjInitCompress());
  unsigned char* output = nullptr;
  unsigned long size = 0;
  if (!encoder || tjCompress2(encoder.get(), rgb.data(), width, 0, height, TJPF_RGB, &output, &size,
                              TJSAMP_420, quality, 0) != 0) {
    tjFree(output);
    throw StandinError("cannot encode a JPEG");
  }
  std::string bytes(reinterpret_cast<const char*>(output), size);
  tjFree(output);
  return bytes;
}

} // namespace standin
