#pragma once

// Pixels of the engine and the codecs handed to Qt without a copy: the QImage points into the
// same memory and holds a reference to its owner, released when the last copy of the QImage
// goes. The QImage is read-only; Qt copies the pixels first if anyone paints into it.
//
// Images are 8-bit RGBA in sRGB with straight alpha (QImage::Format_RGBA8888), the layout of
// the renderer's previews and of decoded JPEG and 8-bit PNG files.

#include "imaging/Bitmap.hpp"
#include "imaging/PixelBuffer.hpp"

#include <QImage>
#include <memory>

namespace pelorin {

// The rendered pixels as a QImage; a null QImage unless they are RGBA8 in sRGB.
QImage imageOver(std::shared_ptr<const imaging::PixelBuffer> pixels);

// A decoded bitmap as an 8-bit sRGB QImage: wrapped as it is when it holds 8-bit sRGB samples,
// otherwise (16-bit or float samples, linear light) rendered to 8-bit sRGB by the engine first.
// A null QImage for an empty bitmap. Throws imaging::ImagingError when the conversion fails.
QImage imageOf(imaging::Bitmap bitmap);

} // namespace pelorin
