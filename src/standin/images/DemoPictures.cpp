/*
 * Draws landscapes pixel by pixel in floating-point colour and passes them to the JPEG and PNG
 * encoders. Nothing is random: the same palette and size give the same pixels. Positions are
 * fractions of the width and height, so the composition stretches with the picture. The
 * overclaiming JPEG is the exception, a small flat picture whose header is rewritten after
 * encoding.
 */
#include "standin/images/DemoPictures.hpp"

#include "standin/images/Exif.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/images/Pixels.hpp"
#include "standin/images/Png.hpp"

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

// makeDemoPictures draws one picture per row, so the number of rows also sets the number of keys.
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

// Clamping comes first because converting an out-of-range float to an integer type is undefined.
// Adding 0.5 rounds to the nearest: 0.5 gives 128, and 1.0 gives 255.
unsigned char byte(float value) {
  return static_cast<unsigned char>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A landscape in `palette`: the sky's gradient, a sun and three ridges of hills, `width` ×
// `height` pixels. The ridges depend on the column only and are worked out once per column.
RgbImage drawLandscape(std::size_t paletteIndex, int width, int height) {
  const Palette& palette = palettes[paletteIndex % palettes.size()];
  // The reduced index also moves the sun and shapes the hills, so palette 7 draws exactly what
  // palette 1 does.
  const int index = static_cast<int>(paletteIndex % palettes.size());
  std::vector<std::array<float, 3>> ridges(static_cast<std::size_t>(width));
  for (int column = 0; column < width; ++column) {
    const float x = static_cast<float>(column) / static_cast<float>(width);
    for (int layer = 0; layer < 3; ++layer) {
      const float phase = static_cast<float>(index * 3 + layer);
      // Heights count downwards from the top edge. The layers centre on 0.55, 0.65 and 0.75 and
      // the two waves add at most 0.09 either way, so neighbouring ridges may cross.
      ridges[static_cast<std::size_t>(column)][static_cast<std::size_t>(layer)] =
          0.55f + 0.1f * static_cast<float>(layer) + 0.06f * std::sin(x * (5.0f + phase) + phase) +
          0.03f * std::sin(x * (13.0f + phase) + 2.0f * phase);
    }
  }
  // Index 0 to 5 puts the sun from a quarter to three quarters of the way across.
  const float sunX = 0.25f + 0.1f * static_cast<float>(index), sunY = 0.35f;
  RgbImage image{width, height,
                 std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
  for (int row = 0; row < height; ++row) {
    const float y = static_cast<float>(row) / static_cast<float>(height);
    const Rgb sky = mix(palette.skyTop, palette.skyBottom, y);
    for (int column = 0; column < width; ++column) {
      const float x = static_cast<float>(column) / static_cast<float>(width);
      Rgb colour = sky;
      // Measured in fractions of each side, so the sun is an ellipse in pixels unless the sides
      // happen to cancel the 1.2. Its disc ends at 0.08 and its glow fades out by 0.2: at 0.14 the
      // colour is half sun, half sky.
      const float distance = std::hypot(x - sunX, (y - sunY) * 1.2f);
      if (distance < 0.08f) {
        colour = palette.sun;
      } else if (distance < 0.2f) {
        colour = mix(palette.sun, colour, (distance - 0.08f) / 0.12f);
      }
      for (int layer = 0; layer < 3; ++layer) {
        if (y > ridges[static_cast<std::size_t>(column)][static_cast<std::size_t>(layer)]) {
          // Painted from back to front with weights 0.5, 0.75 and 1, so a pixel below the last
          // ridge is plain hill colour whatever was mixed in before.
          colour = mix(colour, palette.hills, 1.0f - 0.25f * static_cast<float>(2 - layer));
        }
      }
      const std::size_t at = (static_cast<std::size_t>(row) * width + column) * 3;
      image.pixels[at] = byte(colour.r);
      image.pixels[at + 1] = byte(colour.g);
      image.pixels[at + 2] = byte(colour.b);
    }
  }
  return image;
}

} // namespace

std::vector<DemoPicture> makeDemoPictures(int longEdge) {
  std::vector<DemoPicture> pictures;
  for (std::size_t index = 0; index < palettes.size(); ++index) {
    // Indices 2 and 5 are portrait, that is "demo/3.jpg" and "demo/6.jpg". A long edge of 1600
    // gives a short one of 1066, as the division rounds down.
    const bool portrait = index % 3 == 2;
    const int shortEdge = longEdge * 2 / 3;
    const int width = portrait ? shortEdge : longEdge;
    const int height = portrait ? longEdge : shortEdge;
    const auto image = drawLandscape(index, width, height);
    pictures.push_back({"demo/" + std::to_string(index + 1) + ".jpg",
                        encodeJpeg(image.pixels, width, height, 90), width, height});
  }
  return pictures;
}

std::string makeOverclaimingJpeg(int width, int height) {
  std::string jpeg = encodeJpeg(std::vector<unsigned char>(16 * 16 * 3, 128), 16, 16, 80);
  // Walks the segments after the start marker to the frame header (any SOF marker but the
  // DHT, JPG and DAC codes), whose height and width follow its length and precision.
  std::size_t at = 2;
  while (at + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Both sizes are stored high byte first, so a height of 3000 becomes 0x0B 0xB8. Bits above
      // the lower sixteen are lost, hence the limit of 65,535.
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
    // A segment's length counts its own two bytes but not the two of the marker: a length of 16
    // moves on by 18.
    at += 2 + ((static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8) |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  return jpeg;
}

std::string makeDemoPhoto(std::size_t palette, int width, int height, int orientation) {
  const auto stored =
      orient(drawLandscape(palette, width, height), inverseOrientation(orientation));
  const auto jpeg = encodeJpeg(stored.pixels, stored.width, stored.height, 85);
  return orientation == 1 ? jpeg : withOrientation(jpeg, orientation);
}

std::string makeDemoPng(std::size_t palette, int width, int height) {
  return encodePng(drawLandscape(palette, width, height));
}

} // namespace standin
