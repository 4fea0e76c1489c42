#pragma once

// Camera-sized originals that look like photographs to the decoders and the develop steps: a
// 6000 × 4000 JPEG of fixtures::photoLike (a ramp with fine noise and a checker's edges) and a
// 24-megapixel DNG of the same scene, so a decode and a noise reduction cost what a real
// photo's do. Each is written once per run into a temporary folder, when first asked for.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

namespace bench {

class PhotoLikeOriginals {
public:
  static constexpr int longSide = 6000;
  static constexpr int shortSide = 4000;

  static PhotoLikeOriginals& shared() {
    static PhotoLikeOriginals originals;
    return originals;
  }

  std::filesystem::path jpeg() {
    const std::filesystem::path path = dir_ / "IMG_0001.jpg";
    if (!std::filesystem::exists(path)) {
      fixtures::JpegOptions options;
      options.quality = 92;
      fixtures::writeJpeg(path, picture(), options);
    }
    return path;
  }

  std::filesystem::path dng() {
    const std::filesystem::path path = dir_ / "RAW_0001.dng";
    if (!std::filesystem::exists(path)) {
      // The picture's sRGB levels as linear light, each photosite one channel of it.
      std::array<float, 256> linear{};
      for (std::size_t level = 0; level < linear.size(); ++level) {
        const double v = static_cast<double>(level) / 255.0;
        linear[level] =
            static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
      }
      const fixtures::RgbImage& rgb = picture();
      std::vector<float> scene(rgb.pixels.size());
      for (std::size_t i = 0; i < scene.size(); ++i) {
        scene[i] = linear[rgb.pixels[i]];
      }
      fixtures::writeDng(path, longSide, shortSide, scene);
    }
    return path;
  }

private:
  const fixtures::RgbImage& picture() {
    if (picture_.pixels.empty()) {
      picture_ = fixtures::photoLike(longSide, shortSide);
    }
    return picture_;
  }

  fixtures::TempDir dir_;
  fixtures::RgbImage picture_;
};

} // namespace bench
