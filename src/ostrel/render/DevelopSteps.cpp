// The develop steps: how each recipe setting becomes engine operations. The order is the list in
// DevelopSteps.hpp; the colour mixer's cube and the graduated mask's ramp are worked out in
// ColorMixerCube.cpp and LocalGradient.cpp.

#include "ostrel/render/DevelopSteps.hpp"

#include "imaging/ops/color/ColorControls.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/color/TemperatureAndTint.hpp"
#include "imaging/ops/color/ToneCurve.hpp"
#include "imaging/ops/color/Vignette.hpp"
#include "imaging/ops/filter/NoiseReduction.hpp"
#include "imaging/ops/filter/SharpenLuminance.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "imaging/ops/geometry/Orientation.hpp"
#include "imaging/ops/resample/Downsample.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/model/CropGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel::develop {

namespace {

// Noise level, sharpening and vignette intensity are their amounts times these factors.
constexpr double noiseLevelFactor = 0.08;
constexpr double sharpeningFactor = 1.5;
constexpr double vignetteRadius = 1;
constexpr double vignetteIntensityFactor = 2;

// The transform of the recipe's quarter turns (0 to 3, a quarter clockwise each), as the image
// orientations up, right, down and left, keeping the extent's corner where it was.
imaging::AffineTransform quarterTurns(const imaging::Extent& extent, int rotation) {
  static constexpr int orientations[4] = {1, 6, 3, 8};
  const imaging::AffineTransform turn =
      imaging::orientationTransform(orientations[rotation & 3], extent.width, extent.height);
  return imaging::AffineTransform::translation(-extent.x, -extent.y)
      .concatenated(turn)
      .concatenated(imaging::AffineTransform::translation(extent.x, extent.y));
}

// A tone curve through the output levels at the inputs 0, 0.25, 0.5, 0.75 and 1, on the working
// values as they come, with no gamma conversion around it.
imaging::Image throughLevels(const imaging::Image& image, const std::array<double, 5>& levels) {
  std::array<imaging::CurvePoint, 5> points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i] = {static_cast<double>(i) * 0.25, levels[i]};
  }
  return imaging::toneCurve(image, points);
}

} // namespace

imaging::Image light(const imaging::Image& image, const Settings& settings) {
  const Recipe& recipe = *settings.recipe;
  imaging::Image result = imaging::exposureAdjust(image, recipe.exposure);
  if (recipe.warmth != 0 || recipe.tint != 0) {
    result = imaging::temperatureAndTint(
        result, imaging::WhiteNeutral{6500 * std::exp2(recipe.warmth), 60 * recipe.tint});
  }
  return result;
}

imaging::RawControls rawLight(const Recipe& recipe, const imaging::Neutral& asShot, double scale) {
  imaging::RawControls controls;
  controls.scaleFactor = scale;
  controls.exposure = recipe.exposure;
  if (recipe.warmth != 0) {
    controls.temperature = static_cast<float>(
        std::clamp(std::exp2(recipe.warmth) * asShot.temperature, 2000.0, 50000.0));
  }
  if (recipe.tint != 0) {
    controls.tint = static_cast<float>(std::clamp(asShot.tint + 60 * recipe.tint, -150.0, 150.0));
  }
  return controls;
}

imaging::Image frame(const imaging::Image& image, const Settings& settings) {
  const Recipe& recipe = *settings.recipe;
  const imaging::AffineTransform turn = quarterTurns(image.extent(), recipe.rotation);
  const imaging::Extent extent = turn.apply(image.extent());
  if (extent.isEmpty() || extent.isInfinite()) {
    throw OstrelError("照片尺寸无效");
  }
  // The straighten rotation turns about the crop centre, and the crop moves to the origin.
  const CropGeometry geometry(Size{image.extent().width, image.extent().height}, recipe);
  const Rect& crop = geometry.pixelFrame;
  const double width = crop.width();
  const double height = crop.height();
  const double centerX = extent.x + crop.midX();
  const double centerY = extent.maxY() - crop.midY();
  imaging::AffineTransform place =
      imaging::AffineTransform::translation(width / 2 - centerX, height / 2 - centerY);
  imaging::Image result = image;
  if (geometry.radians != 0) {
    place = imaging::AffineTransform::translation(-centerX, -centerY)
                .concatenated(imaging::AffineTransform::rotation(-geometry.radians))
                .concatenated(imaging::AffineTransform::translation(width / 2, height / 2));
    result = imaging::clampedToExtent(result);
  }
  return imaging::cropped(imaging::transformed(result, turn.concatenated(place)),
                          {0, 0, width, height});
}

imaging::Image reduce(const imaging::Image& image, const Settings& settings) {
  const double width = image.extent().width;
  const double height = image.extent().height;
  if (!settings.limit || *settings.limit >= std::max(width, height)) {
    return image;
  }
  const double scale = *settings.limit / std::max(width, height);
  const double reducedWidth = std::max(std::round(width * scale), 1.0);
  const double reducedHeight = std::max(std::round(height * scale), 1.0);
  const imaging::Image reduced = imaging::transformed(
      imaging::clampedToExtent(image),
      imaging::AffineTransform::scale(reducedWidth / width, reducedHeight / height), true);
  return imaging::cropped(reduced, {0, 0, reducedWidth, reducedHeight});
}

imaging::Image tone(const imaging::Image& image, const Settings& settings) {
  const Recipe& recipe = *settings.recipe;
  if (recipe.shadows == 0 && recipe.highlights == 0) {
    return image;
  }
  return throughLevels(image,
                       {0, 0.25 + 0.12 * recipe.shadows, 0.5, 0.75 + 0.12 * recipe.highlights, 1});
}

imaging::Image color(const imaging::Image& image, const Settings& settings) {
  const Recipe& recipe = *settings.recipe;
  if (recipe.contrast == 0 && recipe.saturation == 0) {
    return image;
  }
  return imaging::colorControls(image, 1 + recipe.saturation, 0, 1 + 0.5 * recipe.contrast);
}

imaging::Image mask(const imaging::Image& image, const Settings& settings) {
  // The default gradient has exposure 0, for which the mask returns its input itself.
  return settings.effects->mask().apply(image);
}

imaging::Image curve(const imaging::Image& image, const Settings& settings) {
  const Effects& effects = *settings.effects;
  if (effects.darks == 0 && effects.midtones == 0 && effects.lights == 0) {
    return image;
  }
  return throughLevels(image, effects.curve());
}

imaging::Image mixer(const imaging::Image& image, const Settings& settings) {
  // An empty mixer would still build its identity cube.
  const ColorMixer& mixer = settings.effects->mixer;
  return mixer.values.empty() ? image : mixer.apply(image);
}

imaging::Image detail(const imaging::Image& image, const Settings& settings) {
  const Effects& effects = *settings.effects;
  if (!(effects.denoise > 0 || effects.sharpness > 0)) {
    return image;
  }
  // On the image extended by its edge pixels so the filters' neighbourhoods do not darken the
  // border, cropped back to the extent it had.
  const imaging::Extent extent = image.extent();
  imaging::Image result = imaging::clampedToExtent(image);
  if (effects.denoise > 0) {
    result = imaging::noiseReduction(result, effects.denoise * noiseLevelFactor, 0);
  }
  if (effects.sharpness > 0) {
    result = imaging::sharpenLuminance(result, effects.sharpness * sharpeningFactor);
  }
  return imaging::cropped(result, extent);
}

imaging::Image vignette(const imaging::Image& image, const Settings& settings) {
  const double amount = settings.effects->vignette;
  if (!(amount > 0)) {
    return image;
  }
  return imaging::vignette(image, vignetteRadius, amount * vignetteIntensityFactor);
}

imaging::Image run(const imaging::Image& image, const Settings& settings, Stage first, Stage last) {
  imaging::Image result = image;
  for (const Step& step : steps) {
    if (step.stage >= first && step.stage <= last) {
      result = step.apply(result, settings);
    }
  }
  return result;
}

} // namespace ostrel::develop

namespace ostrel {

imaging::Image Effects::apply(const imaging::Image& image) const {
  return develop::run(image, develop::Settings{nullptr, this, std::nullopt},
                      develop::Stage::effects);
}

} // namespace ostrel
