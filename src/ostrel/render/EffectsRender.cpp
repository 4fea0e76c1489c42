// The recipe's effects as image operations, the last step of every render (after the
// renderer's light, colour and geometry steps): graduated mask, tone curve, colour mixer,
// detail and vignette, always in this order. A step at its defaults adds no operation, so an
// unedited photo passes through untouched; amounts are used as they are, never clamped.

#include "imaging/Image.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "ostrel/model/Effects.hpp"

namespace ostrel {

namespace {

// Noise level, sharpening and vignette intensity are their amounts times these factors.
constexpr double noiseLevelFactor = 0.08;
constexpr double sharpeningFactor = 1.5;
constexpr double vignetteRadius = 1;
constexpr double vignetteIntensityFactor = 2;

// The curve through the five inputs 0, 0.25 … 1 on the working values as they come, with no
// gamma conversion around it.
imaging::Image withToneCurve(const Effects& effects, const imaging::Image& image) {
  const auto levels = effects.curve();
  std::array<imaging::CurvePoint, 5> points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i] = {static_cast<double>(i) * 0.25, levels[i]};
  }
  return imaging::toneCurve(image, points);
}

// Noise reduction, then sharpening, on the image extended by its edge pixels so the filters'
// neighbourhoods do not darken the border, cropped back to the extent it had.
imaging::Image withDetail(const Effects& effects, const imaging::Image& image) {
  const imaging::Rect extent = image.extent();
  auto result = imaging::clampedToExtent(image);
  if (effects.denoise > 0) {
    result = imaging::noiseReduction(result, effects.denoise * noiseLevelFactor, 0);
  }
  if (effects.sharpness > 0) {
    result = imaging::sharpenLuminance(result, effects.sharpness * sharpeningFactor);
  }
  return imaging::cropped(result, extent);
}

} // namespace

imaging::Image Effects::apply(const imaging::Image& image) const {
  // The mask returns its input itself when its exposure is 0, which the default gradient has.
  auto result = mask().apply(image);
  if (darks != 0 || midtones != 0 || lights != 0) {
    result = withToneCurve(*this, result);
  }
  if (!mixer.values.empty()) {
    result = mixer.apply(result);
  }
  if (denoise > 0 || sharpness > 0) {
    result = withDetail(*this, result);
  }
  if (vignette > 0) {
    result = imaging::vignette(result, vignetteRadius, vignette * vignetteIntensityFactor);
  }
  return result;
}

} // namespace ostrel
