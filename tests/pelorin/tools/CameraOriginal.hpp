#pragma once

// The camera original the photo information tests read: a 60 × 40 JPEG shot upright on a
// Fujifilm X-T5 (orientation 6), with lens, time, exposure, aperture, focal length and ISO.

#include "fixtures/Images.hpp"

#include <filesystem>

namespace toolharness {

inline void writeCameraOriginal(const std::filesystem::path& path) {
  fixtures::JpegOptions options;
  options.exif.make = "Fujifilm";
  options.exif.model = "X-T5";
  options.exif.lensModel = "XF33mmF1.4 R LM WR";
  options.exif.dateTimeOriginal = "2024:05:01 10:20:30";
  options.exif.exposureTime = 1.0 / 60;
  options.exif.fNumber = 2.8;
  options.exif.focalLength = 33;
  options.exif.iso = 400;
  options.exif.orientation = 6;
  fixtures::writeJpeg(path, fixtures::gradient(60, 40), options);
}

} // namespace toolharness
