#include "imaging/codecs/ImageDecoder.hpp"

#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/bitmap/Orientation.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/Exiv2Library.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/HeifDecoder.hpp"
#include "imaging/codecs/ImageType.hpp"
#include "imaging/codecs/JpegDecoder.hpp"
#include "imaging/codecs/PngDecoder.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "imaging/codecs/TiffDecoder.hpp"

#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <tbb/task_arena.h>

namespace imaging {
namespace {

// Compressed files are read whole; nothing legitimate of these formats comes near this.
constexpr std::int64_t maxCompressedBytes = std::int64_t{1} << 30;

// A one-off decode works in the thread's LibRaw. While it holds that loan, the thread must not
// take up another decode: isolated, a wait inside the decode's own parallel loops only helps
// with those loops, never with other pool work that may decode a raw too.
Bitmap decodeRaw(const std::filesystem::path& path, int maxPixelSize) {
  return tbb::this_task_arena::isolate([&] {
    RawDecoder decoder(path, RawDecoder::Engine::ThreadShared);
    RawControls controls;
    const int longSide = std::max(decoder.nativeWidth(), decoder.nativeHeight());
    if (maxPixelSize > 0 && longSide > maxPixelSize)
      controls.scaleFactor = static_cast<double>(maxPixelSize) / longSide;
    return decoder.render(controls);
  });
}

// The EXIF thumbnail (IFD1) of a JPEG or TIFF file, turned like the main image.
std::optional<Bitmap> exifThumbnail(const std::filesystem::path& path) {
  prepareExiv2();
  try {
    const ImageFile file(path);
    auto image = Exiv2::ImageFactory::open(file.libraryPath());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    Exiv2::ExifThumbC thumb(exif);
    Exiv2::DataBuf data = thumb.copy();
    if (data.size_ == 0 || std::string(thumb.mimeType()) != "image/jpeg")
      return std::nullopt;
    Bitmap bitmap = decodeJpeg(
        std::span(reinterpret_cast<const std::byte*>(data.pData_), data.size_), 0, false);
    int orientation = 1;
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it != exif.end() && it->count() > 0)
      orientation = static_cast<int>(it->toLong());
    return applyOrientation(std::move(bitmap), orientation);
  } catch (const ImagingError&) {
    throw;
  } catch (const Exiv2::AnyError& error) {
    throw ImagingError(std::string("cannot read metadata: ") + error.what());
  } catch (const std::exception& error) {
    throw ImagingError(std::string("cannot read metadata: ") + error.what());
  }
}

} // namespace

Bitmap decodeImage(const std::filesystem::path& path, int maxPixelSize) {
  const ImageType type = detectImageType(path);
  switch (type) {
  case ImageType::Jpeg:
    return decodeJpeg(readFileBytes(path, maxCompressedBytes), maxPixelSize);
  case ImageType::Png:
    return decodePng(readFileBytes(path, maxCompressedBytes), maxPixelSize);
  case ImageType::Tiff:
    return decodeTiff(path, maxPixelSize);
  case ImageType::Heif:
    return decodeHeif(readFileBytes(path, maxCompressedBytes), maxPixelSize);
  case ImageType::Raw:
    return decodeRaw(path, maxPixelSize);
  case ImageType::Gif:
  case ImageType::WebP:
  case ImageType::Unknown:
    break;
  }
  refuseUndecodable(type);
}

namespace {

std::optional<Bitmap> reducedToFit(std::optional<Bitmap> bitmap, int maxPixelSize) {
  if (bitmap) {
    reduceToFit(*bitmap, maxPixelSize);
  }
  return bitmap;
}

} // namespace

std::optional<Bitmap> decodeEmbeddedThumbnail(const std::filesystem::path& path, int maxPixelSize) {
  switch (detectImageType(path)) {
  case ImageType::Jpeg:
  case ImageType::Tiff:
    return reducedToFit(exifThumbnail(path), maxPixelSize);
  case ImageType::Heif:
    return reducedToFit(decodeHeifThumbnail(readFileBytes(path, maxCompressedBytes)), maxPixelSize);
  case ImageType::Raw:
    return decodeRawThumbnail(path, maxPixelSize);
  case ImageType::Png:
  case ImageType::Gif:
  case ImageType::WebP:
    return std::nullopt;
  case ImageType::Unknown:
    break;
  }
  throw ImagingError("not an image");
}

namespace {

// Refuses a picture whose stored size is beyond the caller's limits (the turn of its
// orientation changes neither its long side nor its pixel count).
void checkClaimedSize(std::int64_t width, std::int64_t height, const PictureLimits& limits,
                      const char* format) {
  if (width <= 0 || height <= 0)
    throw ImagingError(std::string(format) + " has no pixels");
  if (width > limits.maxSide || height > limits.maxSide || width * height > limits.maxPixels)
    throw ImagingError(std::string(format) + " too large");
}

} // namespace

Bitmap decodeImageBytes(std::span<const std::byte> bytes, int maxPixelSize,
                        const PictureLimits& limits) {
  const ImageType type = detectImageType(bytes);
  switch (type) {
  case ImageType::Jpeg: {
    const StoredHeader header = readJpegHeader(bytes);
    checkClaimedSize(header.width, header.height, limits, "JPEG");
    return decodeJpeg(bytes, maxPixelSize);
  }
  case ImageType::Png: {
    const StoredHeader header = readPngHeader(bytes);
    checkClaimedSize(header.width, header.height, limits, "PNG");
    return decodePng(bytes, maxPixelSize);
  }
  case ImageType::Heif: {
    const HeifHeader header = readHeifHeader(bytes);
    checkClaimedSize(header.width, header.height, limits, "HEIF");
    return decodeHeif(bytes, maxPixelSize, false);
  }
  case ImageType::Tiff:
  case ImageType::Raw:
    // Read only from files, by readers that are no place for untrusted bytes.
    throw ImagingError("unsupported image format");
  case ImageType::Gif:
  case ImageType::WebP:
  case ImageType::Unknown:
    break;
  }
  refuseUndecodable(type);
}

} // namespace imaging
