/*
 * Gives Qt images that point into pixels made elsewhere. Every non-empty result passes through
 * wrap, which pairs the raw pixel pointer with a heap-held shared_ptr to their owner. Bitmaps
 * already in 8-bit sRGB are wrapped directly; others are rendered through the shared context and
 * come back by way of imageOver.
 */
#include "pelorin/previews/PixelImage.hpp"

#include "imaging/Context.hpp"
#include "imaging/Image.hpp"
#include "ostrel/render/Renderer.hpp"

namespace pelorin {

namespace {

// Releases the owner of an image's pixels when Qt drops the image's last copy.
void releaseOwner(void* owner) {
  delete static_cast<std::shared_ptr<const void>*>(owner);
}

QImage wrap(const std::byte* pixels, int width, int height, std::size_t rowBytes,
            std::shared_ptr<const void> owner) {
  // Returning before the allocation below means an empty image leaves no holder for Qt to release;
  // owner simply drops its reference here.
  if (width <= 0 || height <= 0) {
    return {};
  }
  return QImage(reinterpret_cast<const uchar*>(pixels), width, height,
                static_cast<qsizetype>(rowBytes), QImage::Format_RGBA8888, releaseOwner,
                new std::shared_ptr<const void>(std::move(owner)));
}

} // namespace

QImage imageOver(std::shared_ptr<const imaging::PixelBuffer> pixels) {
  if (!pixels || pixels->format != imaging::PixelFormat::RGBA8 ||
      pixels->colorSpace != imaging::ColorSpace::SRGB) {
    return {};
  }
  // The reference binds to the buffer, not to the pointer, so the arguments below stay valid
  // whether or not pixels has already been moved from.
  const imaging::PixelBuffer& buffer = *pixels;
  return wrap(buffer.data.data(), buffer.width, buffer.height, buffer.rowBytes(),
              std::move(pixels));
}

QImage imageOf(imaging::Bitmap bitmap) {
  if (bitmap.format == imaging::SampleFormat::U8 && bitmap.encoding == imaging::Encoding::SRGB) {
    auto shared = std::make_shared<const imaging::Bitmap>(std::move(bitmap));
    const imaging::Bitmap& pixels = *shared;
    return wrap(pixels.data.data(), pixels.width, pixels.height, pixels.rowBytes(),
                std::move(shared));
  }
  // The direct path leaves this check to wrap; here it must come before the engine is asked to
  // render.
  if (bitmap.width <= 0 || bitmap.height <= 0) {
    return {};
  }
  const imaging::Image image =
      imaging::Image::fromBitmap(std::make_shared<const imaging::Bitmap>(std::move(bitmap)));
  return imageOver(
      std::make_shared<const imaging::PixelBuffer>(ostrel::Renderer::sharedContext().render(
          image, image.extent(), imaging::PixelFormat::RGBA8, imaging::ColorSpace::SRGB)));
}

} // namespace pelorin
