#pragma once

// The camera-sized originals that render figures are measured on: a 6000 × 4000 JPEG (with the
// EXIF of a typical shot) and a 24-megapixel DNG, generated once per run into a temporary folder,
// each with every develop control in use. Benchmarks take one of them by their first argument:
// 0 for the JPEG, 1 for the DNG.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/model/Models.hpp"
#include "support/FullRecipe.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace bench {

struct CameraOriginals {
  fixtures::TempDir dir;
  ostrel::Photo jpeg;
  ostrel::Photo dng;

  CameraOriginals() {
    fixtures::JpegOptions options;
    options.quality = 92;
    options.exif.exposureTime = 0.004;
    options.exif.fNumber = 2.8;
    options.exif.focalLength = 35;
    options.exif.iso = 400;
    fixtures::writeJpeg(dir / "camera.jpg", fixtures::gradient(6000, 4000), options);
    fixtures::writeGreyDng(dir / "camera.dng", 6000, 4000, 0.18f);
    jpeg = ostrel::Photo(dir / "camera.jpg");
    dng = ostrel::Photo(dir / "camera.dng");
    jpeg.recipe = fullRecipe();
    dng.recipe = fullRecipe();
  }
};

inline const CameraOriginals& cameraOriginals() {
  static const CameraOriginals made;
  return made;
}

// The original a benchmark's first argument names.
inline const ostrel::Photo& cameraOriginal(const benchmark::State& state) {
  return state.range(0) == 0 ? cameraOriginals().jpeg : cameraOriginals().dng;
}

inline const char* cameraLabel(std::int64_t original) {
  return original == 0 ? "6000x4000 JPEG" : "24 MP DNG";
}

} // namespace bench
