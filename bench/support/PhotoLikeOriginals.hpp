#pragma once

// Camera-sized originals that look like photographs to the decoders and the develop steps, each
// written once per run into a temporary folder when first asked for: a 6000 × 4000 JPEG of
// fixtures::photoLike (a ramp with fine noise and a checker's edges), a 24-megapixel DNG of the
// same scene without an embedded preview, and one with the 1000-pixel preview a converter embeds
// by default; so a decode and a noise reduction cost what a real photo's do.

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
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

  const fixtures::RgbImage& picture() {
    if (picture_.pixels.empty()) {
      picture_ = fixtures::photoLike(longSide, shortSide);
    }
    return picture_;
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

  std::filesystem::path raw(bool preview = false) {
    const std::filesystem::path path = dir_ / (preview ? "RAW_0002.dng" : "RAW_0001.dng");
    if (!std::filesystem::exists(path)) {
      fixtures::DngOptions options;
      if (preview) {
        options.preview = sampled(picture(), 1000);
      }
      fixtures::writeDng(path, longSide, shortSide, linearScene(picture()), options);
    }
    return path;
  }

  // `count` further names of `original` (hard links): photos no preview or cache knows yet.
  std::vector<std::filesystem::path> fresh(const std::filesystem::path& original, int count) {
    std::vector<std::filesystem::path> names;
    for (int index = 0; index < count; ++index) {
      const std::filesystem::path name =
          dir_ / (original.stem().string() + "-" + std::to_string(++links_) +
                  original.extension().string());
      std::filesystem::create_hard_link(original, name);
      names.push_back(name);
    }
    return names;
  }

  // The picture's sRGB levels as linear light, for a DNG's mosaic.
  static std::vector<float> linearScene(const fixtures::RgbImage& picture) {
    std::array<float, 256> linear{};
    for (int level = 0; level < 256; ++level) {
      const double v = level / 255.0;
      linear[static_cast<std::size_t>(level)] =
          static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    std::vector<float> scene(picture.pixels.size());
    for (std::size_t i = 0; i < scene.size(); ++i) {
      scene[i] = linear[picture.pixels[i]];
    }
    return scene;
  }

  // `picture` reduced by whole steps (every n-th pixel) to about `side` on its long side.
  static fixtures::RgbImage sampled(const fixtures::RgbImage& picture, int side) {
    const int step = std::max(1, std::max(picture.width, picture.height) / side);
    fixtures::RgbImage reduced{picture.width / step, picture.height / step, {}};
    reduced.pixels.resize(static_cast<std::size_t>(reduced.width) * reduced.height * 3);
    for (int y = 0; y < reduced.height; ++y) {
      for (int x = 0; x < reduced.width; ++x) {
        std::copy_n(picture.at(x * step, y * step), 3, reduced.at(x, y));
      }
    }
    return reduced;
  }

private:
  fixtures::TempDir dir_;
  fixtures::RgbImage picture_;
  int links_ = 0;
};

} // namespace bench
