#pragma once

// The vocabulary of developing: the 24 develop parameters (`Adjustment`) and the 7 develop panels
// (`AdjustmentGroup`). For every parameter it says where its value lives in a recipe, which
// values are allowed and how they round, how a value reads as text and back, how far a key press
// moves it and where a horizontal drag takes it; for every panel, which parameters belong to it
// and how it is copied from one recipe to another.
//
// Every way of changing a value (slider, typed field, arrow keys, crop handles, presets, paste,
// reset) goes through here, so they all give the same clamped and rounded numbers. These are
// plain values without Qt; number text never depends on the user's locale.
//
// The arithmetic is written in a fixed order (and built without floating-point contraction) so
// the same input gives the same bits everywhere.

#include "ostrel/base/Json.hpp"
#include "ostrel/model/Models.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelorin {

// One develop parameter. Its raw value is its Chinese title, the label every control shows.
enum class Adjustment {
  exposure,   // "曝光"  recipe exposure, -5 … 5 EV
  contrast,   // "对比度" recipe contrast, -1 … 1
  highlights, // "高光"  recipe highlights, -1 … 1
  shadows,    // "阴影"  recipe shadows, -1 … 1
  warmth,     // "色温"  recipe warmth, -1 … 1
  tint,       // "色调"  recipe tint, -1 … 1
  saturation, // "饱和度" recipe saturation, -1 … 1
  darks,      // "暗部"  tone curve darks, -1 … 1
  midtones,   // "中间调" tone curve midtones, -1 … 1
  lights,     // "亮部"  tone curve lights, -1 … 1
  hue,        // "色相"  a mixer band's hue, -1 … 1
  intensity,  // "饱和"  a mixer band's saturation, -1 … 1
  lightness,  // "明度"  a mixer band's lightness, -1 … 1
  denoise,    // "降噪"  0 … 1
  sharpness,  // "锐化"  0 … 1
  vignette,   // "暗角"  0 … 1
  boundary,   // "边界"  graduated mask boundary, -1 … 1
  feather,    // "羽化"  graduated mask feather, 0 … 1
  localEV,    // "补偿"  graduated mask exposure, -5 … 5 EV
  angle,      // "角度"  straightening angle, -45 … 45 degrees
  left,       // "左侧"  crop inset, 0 … 0.98
  right,      // "右侧"  crop inset, 0 … 0.98
  top,        // "顶部"  crop inset, 0 … 0.98
  bottom,     // "底部"  crop inset, 0 … 0.98
};

inline constexpr std::array<Adjustment, 24> allAdjustments = {
    Adjustment::exposure,  Adjustment::contrast, Adjustment::highlights, Adjustment::shadows,
    Adjustment::warmth,    Adjustment::tint,     Adjustment::saturation, Adjustment::darks,
    Adjustment::midtones,  Adjustment::lights,   Adjustment::hue,        Adjustment::intensity,
    Adjustment::lightness, Adjustment::denoise,  Adjustment::sharpness,  Adjustment::vignette,
    Adjustment::boundary,  Adjustment::feather,  Adjustment::localEV,    Adjustment::angle,
    Adjustment::left,      Adjustment::right,    Adjustment::top,        Adjustment::bottom};

// How a parameter is shown and typed.
enum class AdjustmentUnit {
  ev,               // exposure and localEV: "1.25 EV", rounded to 0.01
  degrees,          // angle: "-2.50°", rounded to 0.01
  signedFraction,   // the -1 … 1 amounts: percentages without "%", rounded to 0.001
  unsignedFraction, // the amounts from 0: percentages with "%", rounded to 0.001
};

// Where one parameter lives in a recipe. Reads and writes go through the recipe's normalizing
// places (effects, mixer band, mask, angle), so writing a parameter back to 0 leaves a recipe
// equal to one that never had it.
struct AdjustmentKey {
  Adjustment parameter;
  // The colour-mixer band of hue, intensity and lightness; every other parameter ignores it.
  ostrel::ColorMixer::Band band;

  double get(const ostrel::Recipe& recipe) const;
  void set(ostrel::Recipe& recipe, double value) const;
};

// The modifier keys held during a key press that nudges a value.
struct StepModifiers {
  bool option = false; // Alt: a tenth of a step; wins over Shift
  bool shift = false;  // ten steps
};

// The title; `adjustmentNamed` maps a title back to its parameter.
std::string_view rawValue(Adjustment parameter);
std::optional<Adjustment> adjustmentNamed(std::string_view title);

AdjustmentUnit unit(Adjustment parameter);
double lowerBound(Adjustment parameter);
double upperBound(Adjustment parameter);

// The path to the parameter's value in a recipe; `band` matters only for the mixer parameters.
AdjustmentKey key(Adjustment parameter,
                  ostrel::ColorMixer::Band band = ostrel::ColorMixer::Band::red);

// Clamped to the range (NaN becomes the lower bound), rounded to 0.01 (EV, degrees) or 0.001
// (all others) with halves away from zero; never -0.
double rounded(Adjustment parameter, double value);

// The display text: "0.00 EV", "-2.50°", "25", "25.5", "-30", "50%", "0.1%". Independent of the
// user's locale.
std::string format(Adjustment parameter, double value);

// The value of a typed text, or nothing when it is not acceptable. Full-width forms count as
// ASCII, white space around is ignored, "−" is a minus sign and "," a decimal point; the unit
// ("EV", "°", "%") is optional and case-blind. Exponents, infinity and not-a-number are refused;
// numbers outside the range are clamped.
std::optional<double> parse(Adjustment parameter, std::string_view text);

// The value moved by `steps` key presses: 0.1 (EV, degrees) or one percentage point per step,
// a tenth of that with Option, ten times with Shift.
double nudged(Adjustment parameter, double value, int steps, StepModifiers modifiers);

// The value reached by dragging `fraction` of the control's width from `from`; the whole width
// spans the range. Normal drags move in hundredths of the range's unit, fine drags a tenth as far
// and unrounded.
double dragged(Adjustment parameter, double from, double fraction, bool fine);

// One develop panel. Its raw value is its Chinese title, also its stored form.
enum class AdjustmentGroup {
  light,  // "光线": exposure, contrast, highlights, shadows
  color,  // "色彩": warmth, tint, saturation
  crop,   // "裁切与旋转": angle, left, right, top, bottom, and the quarter turns
  curve,  // "色调曲线": darks, midtones, lights
  mixer,  // "混色器": the whole colour mixer
  detail, // "细节与暗角": denoise, sharpness, vignette
  mask,   // "渐变蒙版": the whole graduated mask, direction included
};

inline constexpr std::array<AdjustmentGroup, 7> allAdjustmentGroups = {
    AdjustmentGroup::light, AdjustmentGroup::color,  AdjustmentGroup::crop, AdjustmentGroup::curve,
    AdjustmentGroup::mixer, AdjustmentGroup::detail, AdjustmentGroup::mask};

std::string_view rawValue(AdjustmentGroup group);
std::optional<AdjustmentGroup> adjustmentGroupNamed(std::string_view title);

// The panel's own sliders, in order; empty for the mixer and the mask, which copy as wholes.
std::span<const Adjustment> members(AdjustmentGroup group);

// Copies the panel's values from `source` into `target`, leaving the rest of `target` as it is.
// Resetting a panel is applying it from `Recipe()`.
void apply(AdjustmentGroup group, const ostrel::Recipe& source, ostrel::Recipe& target);

// A panel is stored as its title; reading any other text fails.
void write(ostrel::JsonWriter& out, AdjustmentGroup group);
void read(ostrel::JsonValue in, AdjustmentGroup& group);

} // namespace pelorin
