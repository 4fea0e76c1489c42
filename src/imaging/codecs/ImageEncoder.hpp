#pragma once

// Encodes a rendered bitmap as JPEG, PNG or TIFF with an embedded ICC profile (sRGB or Display
// P3, describing the bitmap's values) and, on request, only the camera fields below written as
// EXIF — no other metadata of the original travels with the file. The same input gives the same
// bytes. JPEG files are coded in bands of rows on all cores (see JpegEncoder.hpp).

#include "imaging/Bitmap.hpp"
#include "imaging/PixelBuffer.hpp"
#include "imaging/codecs/ColorProfiles.hpp"
#include "imaging/codecs/JpegEncoder.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imaging {

enum class EncodedFormat { Jpeg, Png, Tiff };

// The capture fields an export may carry over from its original.
struct CameraFields {
  std::optional<std::string> dateTimeOriginal; // "YYYY:MM:DD HH:MM:SS"
  std::optional<double> exposureTime;          // seconds
  std::vector<std::int64_t> isoSpeedRatings;
  std::optional<double> fNumber;
  std::optional<double> focalLength; // millimetres
  std::optional<std::string> lensModel;
  std::optional<std::string> make;
  std::optional<std::string> model;
};

struct EncodeOptions {
  EncodedFormat format = EncodedFormat::Jpeg;
  double quality = 0.9;  // JPEG only, 0…1
  int bitsPerSample = 8; // PNG and TIFF: 8 or 16; JPEG is always 8
  OutputSpace space = OutputSpace::SRGB;
  std::optional<CameraFields> camera;
};

// The encoded file. The bitmap's values are written as they are (sRGB-encoded values of the
// chosen space; F32 is clamped to 0…1); JPEG drops alpha, PNG and TIFF keep it only when some
// pixel is not opaque. Throws ImagingError when encoding fails.
std::vector<std::uint8_t> encodeImage(const Bitmap& bitmap, const EncodeOptions& options);

// The same for rendered pixels (RGBA8, RGBA16 or RGBAf, already in the chosen space), read in
// place. Half floats are refused.
std::vector<std::uint8_t> encodeImage(const PixelBuffer& pixels, const EncodeOptions& options);

// A JPEG file of width × height pixels whose rows are made band by band, on several threads, as
// the encoder needs them (`options.format` is not read). A render can so go straight into the
// encoder without ever holding the whole picture.
std::vector<std::uint8_t> encodeJpeg(int width, int height, const JpegRows& rows,
                                     const EncodeOptions& options);

} // namespace imaging
