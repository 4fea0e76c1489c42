#pragma once

// A recipe with every develop control in use, so that no step of the pipeline is skipped: what
// render figures are measured with.

#include "ostrel/model/Models.hpp"

namespace bench {

inline ostrel::Recipe fullRecipe() {
  using namespace ostrel;
  Recipe recipe;
  recipe.exposure = 0.3;
  recipe.warmth = 0.2;
  recipe.tint = -0.1;
  recipe.highlights = -0.4;
  recipe.shadows = 0.3;
  recipe.contrast = 0.2;
  recipe.saturation = 0.15;
  recipe.setAngle(2.5);
  recipe.left = 0.03;
  recipe.right = 0.02;
  recipe.top = 0.04;
  recipe.bottom = 0.01;
  Effects effects;
  effects.darks = 0.2;
  effects.midtones = 0.1;
  effects.lights = -0.1;
  effects.denoise = 0.3;
  effects.sharpness = 0.4;
  effects.vignette = 0.3;
  effects.mixer.setMix(ColorMixer::Band::blue, {0.2, -0.3, 0.1});
  effects.mixer.setMix(ColorMixer::Band::orange, {0, 0.2, 0.1});
  LocalGradient gradient;
  gradient.direction = LocalGradient::Direction::top;
  gradient.boundary = -0.3;
  gradient.feather = 0.4;
  gradient.exposure = -0.7;
  effects.setMask(gradient);
  recipe.setAdjustments(effects);
  return recipe;
}

} // namespace bench
