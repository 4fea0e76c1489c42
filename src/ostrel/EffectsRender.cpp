// The develop effects as image processing: the graduated mask, the tone curve, the colour
// mixer's cube (with its process-wide cache), detail and vignette, built from the engine's
// operations. Every function here is pure apart from the cube cache.

#include "imaging/ops/color/ColorCube.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/color/LinearToSrgbToneCurve.hpp"
#include "imaging/ops/color/SrgbToLinearToneCurve.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/composite/BlendWithMask.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/generator/LinearGradient.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "ostrel/Effects.hpp"
#include "ostrel/Error.hpp"
#include "ostrel/LruCache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel {

namespace {

using imaging::Image;

// Hue centres of the bands in sixths of a turn; the ninth closes the circle back to red.
constexpr std::array<double, 9> centers = {0, 0.5, 1, 2, 3, 4, 4.5, 5, 6};

constexpr std::size_t cubeCacheCount = 12;
// Factors that scale the effect amounts to the engine's parameters: a denoise of 0.5 gives a level
// of 0.04, a sharpness of 0.5 gives 0.75 and a vignette of 0.5 gives an intensity of 1.
constexpr double noiseLevelFactor = 0.08;
constexpr double sharpeningFactor = 1.5;
constexpr double vignetteRadius = 1;
constexpr double vignetteIntensityFactor = 2;
constexpr double curveInputs[5] = {0, 0.25, 0.5, 0.75, 1};

using CubeCache = LruCache<std::string, std::shared_ptr<const std::vector<float>>>;

// The cache is made on first use, which C++ guarantees happens once even with several threads;
// after that its own mutex guards it.
CubeCache& cubeCache() {
  static CubeCache cache(cubeCacheCount);
  return cache;
}

// Keeps the order of ColorMixer::bands, which adjust relies on when it uses one index for both the
// hue centres and the mixes.
std::array<ColorMixer::Mix, 8> mixesOf(const ColorMixer& mixer) {
  std::array<ColorMixer::Mix, 8> mixes;
  for (std::size_t i = 0; i < ColorMixer::bands.size(); ++i) {
    mixes[i] = mixer.mix(ColorMixer::bands[i]);
  }
  return mixes;
}

// The raw bytes of the 24 amounts, band by band.
std::string cacheKey(const std::array<ColorMixer::Mix, 8>& mixes) {
  // The key is 8 × 3 × 8 = 192 bytes. Comparing bits means no two different settings share a cube;
  // 0.0 and -0.0 get separate entries, which costs just a second build.
  std::string key(mixes.size() * 3 * sizeof(double), '\0');
  char* out = key.data();
  for (const auto& mix : mixes) {
    for (double amount : {mix.hue, mix.saturation, mix.lightness}) {
      std::memcpy(out, &amount, sizeof(double));
      out += sizeof(double);
    }
  }
  return key;
}

std::shared_ptr<const std::vector<float>> buildCube(const std::array<ColorMixer::Mix, 8>& mixes) {
  constexpr int n = ColorMixer::cubeDimension;
  std::array<double, n> grid;
  for (int j = 0; j < n; ++j) {
    // The lattice has to run from 0 to 1, so the divisor must stay one less than cubeDimension.
    grid[j] = j / 32.0;
  }
  auto cube = std::make_shared<std::vector<float>>();
  cube->reserve(static_cast<std::size_t>(n) * n * n * 4);
  // Red varies fastest and blue slowest, so the entry for (r, g, b) starts at float ((b·n + g)·n +
  // r)·4.
  for (int b = 0; b < n; ++b) {
    for (int g = 0; g < n; ++g) {
      for (int r = 0; r < n; ++r) {
        const auto rgb = ColorMixer::adjust(grid[r], grid[g], grid[b], mixes);
        cube->push_back(static_cast<float>(rgb[0]));
        cube->push_back(static_cast<float>(rgb[1]));
        cube->push_back(static_cast<float>(rgb[2]));
        cube->push_back(1.0f);
      }
    }
  }
  return cube;
}

} // namespace

// Shifts one sRGB-encoded colour in hue, saturation and lightness by amounts interpolated between
// the two bands around its hue. For (0.5, 1, 0) the hue is 1.5 sixths, halfway between centres 1
// and 2, so bands 2 and 3 count half each.
std::array<double, 3> ColorMixer::adjust(double r, double g, double b,
                                         const std::array<Mix, 8>& mixes) {
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double chroma = max - min;
  // A grey has no hue, and the divisions below need a chroma above zero.
  if (!(chroma > 0)) {
    return {r, g, b};
  }
  double h = max == r ? (g - b) / chroma : max == g ? (b - r) / chroma + 2 : (r - g) / chroma + 4;
  // Happens when red is largest and blue exceeds green: (1, 0, 0.5) gives -0.5, which becomes 5.5.
  if (h < 0) {
    h += 6;
  }
  std::size_t m = 0;
  // Finds the last centre not above the hue. Past the last band the partner wraps to red: 5.5
  // gives m = 7, n = 0 and, with the closing centre 6, t = 0.5.
  while (m < 7 && centers[m + 1] <= h) {
    ++m;
  }
  const std::size_t n = m == 7 ? 0 : m + 1;
  // Returning the input itself keeps untouched hues free of rounding from the conversion and back.
  if (mixes[m].isZero() && mixes[n].isZero()) {
    return {r, g, b};
  }
  const double t = (h - centers[m]) / (centers[m + 1] - centers[m]);
  const double dH = mixes[m].hue + (mixes[n].hue - mixes[m].hue) * t;
  const double dS = mixes[m].saturation + (mixes[n].saturation - mixes[m].saturation) * t;
  const double dL = mixes[m].lightness + (mixes[n].lightness - mixes[m].lightness) * t;

  const double lightness = (max + min) / 2;
  // The lightness shift is weighted by chroma, so it fades out towards grey, where the function
  // returns its input, and leaves no visible step there.
  const double newLightness = std::clamp(lightness + chroma * 0.5 * dL, 0.0, 1.0);
  const double saturation = chroma / (1 - std::fabs(2 * lightness - 1));
  // Saturation is capped at 1, and a dS of -1 brings the amplitude to 0, a pure grey.
  const double amplitude =
      std::min(newLightness, 1 - newLightness) * std::min(saturation * (1 + dS), 1.0);
  // A dH of 1 turns the hue by half a sixth, that is 30 degrees.
  const double hue = (h + dH * 0.5) * 2; // twelfths of a turn
  // The usual HSL to RGB formula; adding 12 keeps fmod's argument from going negative. For (1,
  // 0.5, 0) unchanged, hue is 1 and both lightness and amplitude are 0.5: k is 1, 9 and 5, giving
  // 1, 0.5 and 0 again.
  auto channel = [&](double offset) {
    const double k = std::fmod(hue + offset + 12, 12);
    return newLightness - amplitude * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  return {channel(0), channel(8), channel(4)};
}

// The cache is not locked while a cube is built, so two threads may build the same one; the later
// insert replaces an equal cube. The shared pointer keeps a cube alive for its holder after
// eviction.
std::shared_ptr<const std::vector<float>> ColorMixer::cube() const {
  const auto mixes = mixesOf(*this);
  const std::string key = cacheKey(mixes);
  if (auto cached = cubeCache().find(key)) {
    return *cached;
  }
  auto cube = buildCube(mixes);
  cubeCache().insert(key, cube);
  return cube;
}

// The cube is computed on sRGB-encoded values, so the linear image is encoded before the lookup
// and decoded after it.
Image ColorMixer::apply(const Image& image) const {
  const Image encoded = imaging::linearToSrgbToneCurve(image);
  return imaging::srgbToLinearToneCurve(imaging::colorCube(encoded, cubeDimension, cube()));
}

Image LocalGradient::apply(const Image& image) const {
  if (exposure == 0) {
    return image;
  }
  const imaging::Rect e = image.extent();
  // The gradient's end points are fractions of the extent, so it must be finite and not empty.
  if (e.isEmpty() || e.isInfinite()) {
    throw OstrelError("无法生成渐变蒙版");
  }
  imaging::Point p0, p1;
  if (vertical(direction)) {
    // The y axis points up, so fractions count down from the top edge: with a height of 400 from y
    // = 0, a start of 0.25 lies at y = 300.
    p0 = {e.midX(), e.maxY() - start() * e.height};
    p1 = {e.midX(), e.maxY() - end() * e.height};
  } else {
    p0 = {e.x + start() * e.width, e.midY()};
    p1 = {e.x + end() * e.width, e.midY()};
  }
  const imaging::Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
  // A reversed direction swaps the two colours and leaves the points where they are.
  const bool flip = reversed(direction);
  const Image mask = imaging::cropped(
      imaging::linearGradient(p0, p1, flip ? black : white, flip ? white : black), e);
  if (mask.extent().isEmpty()) {
    throw OstrelError("无法生成渐变蒙版");
  }
  const Image exposed = imaging::exposureAdjust(image, exposure);
  return imaging::cropped(imaging::blendWithMask(exposed, image, mask), e);
}

// Runs the stages in a fixed order: gradient, tone curve, colour mixer, detail, vignette. Each
// works on the result of the one before, so reordering them changes the picture; a stage with
// neutral settings is skipped.
Image Effects::apply(const Image& image) const {
  Image result = mask().apply(image);
  if (!(darks == 0 && midtones == 0 && lights == 0)) {
    const auto levels = curve();
    std::array<imaging::CurvePoint, 5> points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i] = {curveInputs[i], levels[i]};
    }
    result = imaging::toneCurve(result, points);
  }
  if (!mixer.values.empty()) {
    result = mixer.apply(result);
  }
  if (denoise > 0 || sharpness > 0) {
    // The extent is noted before clamping, since the crop after the filters needs the photo's own
    // bounds. Clamping lets the filters read edge pixels beyond the border instead of
    // transparency.
    const imaging::Rect extent = result.extent();
    result = imaging::clampedToExtent(result);
    if (denoise > 0) {
      result = imaging::noiseReduction(result, denoise * noiseLevelFactor, 0);
    }
    if (sharpness > 0) {
      result = imaging::sharpenLuminance(result, sharpness * sharpeningFactor);
    }
    result = imaging::cropped(result, extent);
  }
  if (vignette > 0) {
    result = imaging::vignette(result, vignetteRadius, vignette * vignetteIntensityFactor);
  }
  return result;
}

} // namespace ostrel
