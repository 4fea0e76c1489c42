// How the colour mixer changes colours: an HSL hue, saturation and lightness shift per colour
// band, interpolated between the two bands whose hue centres enclose a colour, baked into a
// 33 × 33 × 33 colour cube over gamma-encoded sRGB and applied with the engine's lookup of a cube
// over encoded colours (one pass per pixel).
// Cubes are kept in a small process-wide cache, since one costs 35,937 evaluations and a slider
// being dragged back and forth, or an export of many photos with one preset, asks for the same
// settings again and again.

#include "imaging/Image.hpp"
#include "imaging/ops/color/ColorCube.hpp"
#include "ostrel/model/Effects.hpp"
#include "ostrel/base/MemoryCache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace ostrel {

namespace {

// Hue centres of the bands in sixths of a turn, in band order; the ninth entry closes the
// circle from magenta back to red.
constexpr std::array<double, 9> centers = {0, 0.5, 1, 2, 3, 4, 4.5, 5, 6};

constexpr int magenta = 7;

// The settings of the eight bands in band order: the input of the per-colour formula and, as
// raw bytes, the cube cache's key.
std::array<ColorMixer::Mix, 8> bandMixes(const ColorMixer& mixer) {
  std::array<ColorMixer::Mix, 8> mixes;
  for (std::size_t band = 0; band < mixes.size(); ++band) {
    mixes[band] = mixer.mix(ColorMixer::bands[band]);
  }
  return mixes;
}

std::string cacheKey(const std::array<ColorMixer::Mix, 8>& mixes) {
  std::array<double, 24> numbers;
  for (std::size_t band = 0; band < mixes.size(); ++band) {
    numbers[band * 3] = mixes[band].hue;
    numbers[band * 3 + 1] = mixes[band].saturation;
    numbers[band * 3 + 2] = mixes[band].lightness;
  }
  std::string key(sizeof numbers, '\0');
  std::memcpy(key.data(), numbers.data(), sizeof numbers);
  return key;
}

using Cube = std::shared_ptr<const std::vector<float>>;

MemoryCache<std::string, Cube>& cubeCache() {
  static MemoryCache<std::string, Cube> cache(12);
  return cache;
}

Cube buildCube(const std::array<ColorMixer::Mix, 8>& mixes) {
  constexpr int n = ColorMixer::cubeDimension;
  std::array<double, n> grid;
  for (int j = 0; j < n; ++j) {
    grid[j] = j / double(n - 1);
  }
  auto cube = std::make_shared<std::vector<float>>();
  cube->reserve(std::size_t{n} * n * n * 4);
  for (int blue = 0; blue < n; ++blue) {
    for (int green = 0; green < n; ++green) {
      for (int red = 0; red < n; ++red) {
        const auto out = ColorMixer::adjust(grid[red], grid[green], grid[blue], mixes);
        cube->insert(cube->end(), {static_cast<float>(out[0]), static_cast<float>(out[1]),
                                   static_cast<float>(out[2]), 1.0f});
      }
    }
  }
  return cube;
}

} // namespace

std::array<double, 3> ColorMixer::adjust(double red, double green, double blue,
                                         const std::array<Mix, 8>& mixes) {
  const double high = std::max({red, green, blue});
  const double low = std::min({red, green, blue});
  const double chroma = high - low;
  if (!(chroma > 0)) {
    return {red, green, blue};
  }

  // Hue in sixths of a turn; on a tie for the maximum red wins over green, green over blue.
  double hue = high == red     ? (green - blue) / chroma
               : high == green ? (blue - red) / chroma + 2
                               : (red - green) / chroma + 4;
  if (hue < 0) {
    hue += 6;
  }

  int lower = 0;
  while (lower < magenta && centers[lower + 1] <= hue) {
    ++lower;
  }
  const int upper = lower == magenta ? 0 : lower + 1;
  const Mix& from = mixes[lower];
  const Mix& to = mixes[upper];
  if (from.isZero() && to.isZero()) {
    return {red, green, blue};
  }

  const double t = (hue - centers[lower]) / (centers[lower + 1] - centers[lower]);
  const double dHue = from.hue + (to.hue - from.hue) * t;
  const double dSaturation = from.saturation + (to.saturation - from.saturation) * t;
  const double dLightness = from.lightness + (to.lightness - from.lightness) * t;

  const double lightness = (high + low) / 2;
  const double newLightness = std::clamp(lightness + chroma * 0.5 * dLightness, 0.0, 1.0);
  const double saturation = chroma / (1 - std::fabs(2 * lightness - 1));
  const double amplitude =
      std::min(newLightness, 1 - newLightness) * std::min(saturation * (1 + dSaturation), 1.0);
  const double newHue = (hue + dHue * 0.5) * 2; // twelfths of a turn

  // The closed form of the HSL to RGB conversion, with offsets 0, 8 and 4 twelfths.
  const auto channel = [&](double offset) {
    const double k = std::fmod(newHue + offset + 12, 12);
    return newLightness - amplitude * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  return {channel(0), channel(8), channel(4)};
}

std::shared_ptr<const std::vector<float>> ColorMixer::cube() const {
  const auto mixes = bandMixes(*this);
  const auto key = cacheKey(mixes);
  auto& cache = cubeCache();
  if (auto cached = cache.find(key)) {
    return *cached;
  }
  // Two threads may build the same cube at once; both are equal and the later store wins.
  auto cube = buildCube(mixes);
  cache.insert(key, cube);
  return cube;
}

imaging::Image ColorMixer::apply(const imaging::Image& image) const {
  return imaging::encodedColorCube(image, cubeDimension, cube());
}

} // namespace ostrel
