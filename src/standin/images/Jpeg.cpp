#include "standin/images/Jpeg.hpp"

#include "standin/base/Error.hpp"

#include <memory>
#include <turbojpeg.h>

namespace standin {

namespace {

struct HandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

constexpr int reducedQuality = 88;

} // namespace

std::optional<PixelSize> jpegSize(std::string_view bytes) {
  Handle handle(tjInitDecompress());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (!handle ||
      tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colorspace) != 0 ||
      width <= 0 || height <= 0 || static_cast<long long>(width) * height > maxPixels) {
    return std::nullopt;
  }
  return PixelSize{width, height};
}

std::optional<std::string> reduceJpeg(std::string_view bytes, int longEdge) {
  const auto size = jpegSize(bytes);
  if (!size) {
    return std::nullopt;
  }
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  const int edge = std::max(size->width, size->height);
  // The smallest reduction that still covers `longEdge`.
  PixelSize best = *size;
  for (int i = 0; i < count; ++i) {
    const auto& factor = factors[i];
    if (factor.num >= factor.denom) {
      continue;
    }
    if (TJSCALED(edge, factor) >= longEdge &&
        TJSCALED(size->width, factor) * TJSCALED(size->height, factor) < best.width * best.height) {
      best = {TJSCALED(size->width, factor), TJSCALED(size->height, factor)};
    }
  }
  if (best.width == size->width) {
    return std::string(bytes);
  }
  Handle decoder(tjInitDecompress());
  std::vector<unsigned char> rgb(static_cast<std::size_t>(best.width) * best.height * 3);
  if (tjDecompress2(decoder.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<unsigned long>(bytes.size()), rgb.data(), best.width, 0,
                    best.height, TJPF_RGB, TJFLAG_FASTDCT) != 0) {
    return std::nullopt;
  }
  return encodeJpeg(rgb, best.width, best.height, reducedQuality);
}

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
