#include "pelorin/previews/ThumbnailFile.hpp"

#include "imaging/Error.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/JpegEncoder.hpp"
#include "ostrel/base/Files.hpp"
#include "pelorin/previews/PixelImage.hpp"

#include <cstring>
#include <string_view>
#include <tbb/task_arena.h>

namespace pelorin::ThumbnailFile {

namespace {

// A fixed quality in the usual range for previews: small files, no visible blocks at 520 px.
constexpr int jpegQuality = 85;

// Rows `top` to `bottom` of an RGBA8888 image as a band for the encoder.
imaging::PixelBuffer band(const QImage& image, int top, int bottom) {
  imaging::PixelBuffer rows;
  rows.width = image.width();
  rows.height = bottom - top;
  rows.data.resize(rows.rowBytes() * static_cast<std::size_t>(rows.height));
  for (int y = top; y < bottom; ++y) {
    std::memcpy(rows.row(y - top), image.constScanLine(y), rows.rowBytes());
  }
  return rows;
}

} // namespace

QImage read(const std::filesystem::path& file) {
  try {
    return imageOf(imaging::decodeImage(file, side));
  } catch (const std::exception&) {
    // Missing, torn, damaged or refused by the decoder's limits: a miss either way.
    return {};
  }
}

void write(const std::filesystem::path& file, const QImage& image) {
  const QImage pixels = image.format() == QImage::Format_RGBA8888
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888);
  imaging::JpegSettings settings;
  settings.width = pixels.width();
  settings.height = pixels.height();
  settings.quality = jpegQuality;
  // A thumbnail is two or three bands: the calling thread codes them itself rather than wake
  // pool threads for them (thumbnails are made several at a time, on threads of their own).
  static thread_local tbb::task_arena callingThread(1);
  std::vector<std::uint8_t> jpeg;
  callingThread.execute([&] {
    jpeg = imaging::encodeJpegInBands(
        settings, [&pixels](int top, int bottom) { return band(pixels, top, bottom); });
  });
  ostrel::Files::writeAtomically(
      file, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()), 0644,
      ostrel::Files::Durability::cached);
}

} // namespace pelorin::ThumbnailFile
