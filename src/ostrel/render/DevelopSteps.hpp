#pragma once

// Recipe → pixels: the develop steps in the one order every render applies them. The renderer
// (previews, the live preview, export) and `Effects::apply` both run this list; nothing else
// restates it.
//
//   stage     step      what it does                                       recipe fields
//   source    light     exposure, then white balance (a raw's decoder      exposure, warmth, tint
//                       applies them itself, from `rawLight`)
//   geometry  frame     quarter turns, straighten and crop as one          rotation, angle, insets
//                       transform, so pixels are resampled once
//             reduce    high-quality reduction to the size limit           (the render's limit)
//   recipe    tone      highlight and shadow tone curve                    highlights, shadows
//             color     contrast and saturation                            contrast, saturation
//   effects   mask      graduated exposure mask (LocalGradient::apply),    effects.local
//                       placed on the frame as cropped and reduced
//             curve     three-point tone curve (Effects::curve)            darks, midtones, lights
//             mixer     colour mixer (ColorMixer::apply)                   effects.mixer
//             detail    noise reduction, then sharpening, edges extended   denoise, sharpness
//             vignette  darkened corners                                   vignette
//
// Each step works on the result of the one before. A step whose settings are at their defaults
// adds no operation, so an unedited bitmap is only decoded, framed and reduced. Amounts are used
// as they are, never clamped: callers validate recipes first. Every step is a pure function of
// its image and settings and may run on any thread.

#include "imaging/Image.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "ostrel/model/Models.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel::develop {

enum class Stage : std::uint8_t { source, geometry, recipe, effects };

// What the steps read. `recipe` is absent when only the effects are applied.
struct Settings {
  const Recipe* recipe = nullptr;
  const Effects* effects = nullptr;
  std::optional<int> limit; // long side of the result in pixels; absent: full size
};

struct Step {
  std::string_view name;
  Stage stage;
  imaging::Image (*apply)(const imaging::Image& image, const Settings& settings);
};

// One function per step. `frame` throws OstrelError "照片尺寸无效" for an empty or unbounded
// image; `mask` throws what LocalGradient::apply throws.
imaging::Image light(const imaging::Image& image, const Settings& settings);
imaging::Image frame(const imaging::Image& image, const Settings& settings);
imaging::Image reduce(const imaging::Image& image, const Settings& settings);
imaging::Image tone(const imaging::Image& image, const Settings& settings);
imaging::Image color(const imaging::Image& image, const Settings& settings);
imaging::Image mask(const imaging::Image& image, const Settings& settings);
imaging::Image curve(const imaging::Image& image, const Settings& settings);
imaging::Image mixer(const imaging::Image& image, const Settings& settings);
imaging::Image detail(const imaging::Image& image, const Settings& settings);
imaging::Image vignette(const imaging::Image& image, const Settings& settings);

// The order, stated once.
inline constexpr std::array<Step, 10> steps = {{
    {"light", Stage::source, light},
    {"frame", Stage::geometry, frame},
    {"reduce", Stage::geometry, reduce},
    {"tone", Stage::recipe, tone},
    {"color", Stage::recipe, color},
    {"mask", Stage::effects, mask},
    {"curve", Stage::effects, curve},
    {"mixer", Stage::effects, mixer},
    {"detail", Stage::effects, detail},
    {"vignette", Stage::effects, vignette},
}};

// Runs the steps of the stages `first` to `last`, in list order.
imaging::Image run(const imaging::Image& image, const Settings& settings, Stage first,
                   Stage last = Stage::effects);

// The source stage of a raw original: the recipe's exposure, and its warmth and tint relative
// to the file's as-shot balance, as controls for the raw decoder, which renders at `scale`.
imaging::RawControls rawLight(const Recipe& recipe, const imaging::Neutral& asShot, double scale);

} // namespace ostrel::develop
