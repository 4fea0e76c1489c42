#include "standin/images/DemoPictures.hpp"

#include "standin/images/Jpeg.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace standin {

namespace {

struct Rgb {
  float r, g, b;
};

struct Palette {
  Rgb skyTop, skyBottom, sun, hills;
};

constexpr std::array<Palette, 6> palettes = {{
    {{0.10f, 0.20f, 0.45f}, {0.95f, 0.60f, 0.35f}, {1.00f, 0.90f, 0.60f}, {0.15f, 0.12f, 0.20f}},
    {{0.35f, 0.60f, 0.90f}, {0.85f, 0.92f, 0.98f}, {1.00f, 1.00f, 0.90f}, {0.20f, 0.40f, 0.25f}},
    {{0.05f, 0.05f, 0.15f}, {0.30f, 0.20f, 0.45f}, {0.90f, 0.90f, 1.00f}, {0.05f, 0.08f, 0.12f}},
    {{0.60f, 0.75f, 0.85f}, {0.95f, 0.95f, 0.90f}, {1.00f, 0.95f, 0.80f}, {0.45f, 0.40f, 0.35f}},
    {{0.90f, 0.45f, 0.30f}, {0.98f, 0.80f, 0.50f}, {1.00f, 0.95f, 0.70f}, {0.30f, 0.15f, 0.10f}},
    {{0.20f, 0.35f, 0.35f}, {0.70f, 0.85f, 0.80f}, {0.95f, 1.00f, 0.95f}, {0.10f, 0.25f, 0.20f}},
}};

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

unsigned char byte(float value) {
  return static_cast<unsigned char>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

Rgb shade(const Palette& palette, int index, float x, float y) {
  Rgb colour = mix(palette.skyTop, palette.skyBottom, y);
  const float sunX = 0.25f + 0.1f * static_cast<float>(index), sunY = 0.35f;
  const float distance = std::hypot(x - sunX, (y - sunY) * 1.2f);
  if (distance < 0.08f) {
    colour = palette.sun;
  } else if (distance < 0.2f) {
    colour = mix(palette.sun, colour, (distance - 0.08f) / 0.12f);
  }
  for (int layer = 0; layer < 3; ++layer) {
    const float phase = static_cast<float>(index * 3 + layer);
    const float ridge = 0.55f + 0.1f * static_cast<float>(layer) +
                        0.06f * std::sin(x * (5.0f + phase) + phase) +
                        0.03f * std::sin(x * (13.0f + phase) + 2.0f * phase);
    if (y > ridge) {
      const float depth = 1.0f - 0.25f * static_cast<float>(2 - layer);
      colour = mix(colour, palette.hills, depth);
    }
  }
  return colour;
}

} // namespace

std::vector<DemoPicture> makeDemoPictures(int longEdge) {
  std::vector<DemoPicture> pictures;
  for (int index = 0; index < static_cast<int>(palettes.size()); ++index) {
    const bool portrait = index % 3 == 2;
    const int shortEdge = longEdge * 2 / 3;
    const int width = portrait ? shortEdge : longEdge;
    const int height = portrait ? longEdge : shortEdge;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const Rgb colour = shade(palettes[static_cast<std::size_t>(index)], index,
                                 static_cast<float>(column) / static_cast<float>(width),
                                 static_cast<float>(row) / static_cast<float>(height));
        const std::size_t at = (static_cast<std::size_t>(row) * width + column) * 3;
        rgb[at] = byte(colour.r);
        rgb[at + 1] = byte(colour.g);
        rgb[at + 2] = byte(colour.b);
      }
    }
    pictures.push_back({"demo/" + std::to_string(index + 1) + ".jpg",
                        encodeJpeg(rgb, width, height, 90), width, height});
  }
  return pictures;
}

} // namespace standin
