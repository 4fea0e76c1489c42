#pragma once

// The optional settings of a develop recipe: the tone curve, detail and vignette amounts, the
// eight-band colour mixer and the graduated exposure mask. These are plain value records; each
// lists its stored fields once in its `fields` table (JSON key, member, valid range, default; see
// Fields.hpp), which drives its JSON form, hash and validity. Applying them to an image of the
// engine is the render folder's work (DevelopSteps), so this header only names the image type.
//
// Defaults are stored as absent: a mixer band reset to zero loses its key, a gradient reset to
// its defaults becomes no gradient. Decoding takes what it reads; `isValid` checks the ranges,
// and nothing here clamps.

#include "ostrel/base/Json.hpp"
#include "ostrel/model/Fields.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace imaging {
class Image;
} // namespace imaging

namespace ostrel {

// The eight-band colour mixer: a hue, saturation and lightness change per colour band.
struct ColorMixer {
  enum class Band { red, orange, yellow, green, cyan, blue, purple, magenta };
  static constexpr std::array<Band, 8> bands = {Band::red,    Band::orange, Band::yellow,
                                                Band::green,  Band::cyan,   Band::blue,
                                                Band::purple, Band::magenta};

  // One band's change. Hue +1 turns the band's colours by 30 degrees from red towards yellow;
  // saturation scales by 1 + saturation; lightness shifts by lightness × chroma / 2.
  struct Mix {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;

    static constexpr std::tuple fields{
        Field<Mix, double>{"hue", &Mix::hue, {-1, 1}},
        Field<Mix, double>{"saturation", &Mix::saturation, {-1, 1}},
        Field<Mix, double>{"lightness", &Mix::lightness, {-1, 1}},
    };

    // True when all three amounts are 0 (either sign).
    bool isZero() const { return hue == 0 && saturation == 0 && lightness == 0; }
    bool isValid() const { return fieldsValid(*this); }
    bool operator==(const Mix&) const = default;
    std::size_t hash() const { return hashFields(*this); }
  };

  // Keyed by band name ("red" …). A band without a key has the zero mix; names outside the
  // eight are kept as read and make the mixer invalid.
  TextMap<Mix> values;

  static constexpr std::tuple fields{
      Field<ColorMixer, TextMap<Mix>>{"values", &ColorMixer::values},
  };

  // The band's mix, or the zero mix when it has no key.
  Mix mix(Band band) const;
  // Stores the mix under the band's name; a zero mix removes the key instead.
  void setMix(Band band, const Mix& mix);

  // True when every key names a band and every amount lies in -1 to 1 (a NaN fails).
  bool isValid() const;
  bool operator==(const ColorMixer&) const = default;
  std::size_t hash() const { return hashFields(*this); }

  // One gamma-encoded sRGB colour (channels 0 to 1) through the eight band mixes, given in band
  // order, with an HSL model. Greys, and colours whose two neighbouring bands are both unset,
  // come back unchanged. The result is not clamped.
  static std::array<double, 3> adjust(double red, double green, double blue,
                                      const std::array<Mix, 8>& mixes);

  // Grid points per axis of the mixer's colour cube.
  static constexpr int cubeDimension = 33;
  // The colour cube of this mixer: `adjust` at the grid points j / 32 of gamma-encoded sRGB,
  // four floats (red, green, blue, alpha 1) per entry, red varying fastest, then green, then
  // blue. Equal settings share one cube from a process-wide cache of the 12 most recent ones.
  std::shared_ptr<const std::vector<float>> cube() const;

  // The image with the mixer applied: sRGB-encoded, looked up in the cube, decoded again. The
  // extent is unchanged; an empty mixer still builds its (identity) cube, so callers skip it.
  // Defined with the cube in render/ColorMixerCube.cpp.
  imaging::Image apply(const imaging::Image& image) const;
};

std::string_view rawValue(ColorMixer::Band band);
std::optional<ColorMixer::Band> bandNamed(std::string_view name);

// The graduated exposure mask: the side named by `direction` gets `exposure` stops, with a
// transition of `feather` around the boundary. The default gradient means no mask.
struct LocalGradient {
  enum class Direction { top, bottom, left, right };
  static constexpr std::array<Direction, 4> directions = {Direction::top, Direction::bottom,
                                                          Direction::left, Direction::right};

  Direction direction = Direction::top;
  // Position of the boundary's centre: -1 top (or left) edge, 0 middle, 1 bottom (or right).
  double boundary = 0;
  // Transition width as a fraction of the image height (vertical) or width.
  double feather = 0;
  // Exposure shift in stops on the shifted side.
  double exposure = 0;

  static constexpr std::tuple fields{
      Field<LocalGradient, Direction>{"direction", &LocalGradient::direction},
      Field<LocalGradient, double>{"boundary", &LocalGradient::boundary, {-1, 1}},
      Field<LocalGradient, double>{"feather", &LocalGradient::feather, {0, 1}},
      Field<LocalGradient, double>{"exposure", &LocalGradient::exposure, {-5, 5}},
  };

  // Positions as fractions of the height (vertical) or width, from the top or left edge. The
  // transition is never narrower than 0.00001 so a feather of 0 still gives two distinct edges.
  double center() const { return boundary * 0.5 + 0.5; }
  double start() const;
  double end() const;

  // True when the three amounts lie in their ranges; Effects::isValid asks it of a present
  // gradient.
  bool isValid() const { return fieldsValid(*this); }
  bool operator==(const LocalGradient&) const = default;
  std::size_t hash() const { return hashFields(*this); }

  // The image with the gradient's exposure shift blended in through a linear mask over the
  // image's extent; an exposure of 0 returns the very image given. Throws OstrelError
  // ("无法生成渐变蒙版") when no mask can be made for the image's extent (empty or unbounded).
  // Defined in render/LocalGradient.cpp.
  imaging::Image apply(const imaging::Image& image) const;
};

std::string_view rawValue(LocalGradient::Direction direction);
std::optional<LocalGradient::Direction> directionNamed(std::string_view name);
// The direction as its raw text; reading fails on any other text.
void write(JsonWriter& out, LocalGradient::Direction value);
void read(JsonValue in, LocalGradient::Direction& value);
bool scan(JsonCursor& in, LocalGradient::Direction& value);
// True for top and bottom: the boundary runs across the image and is measured down from the top.
bool vertical(LocalGradient::Direction direction);
// True for bottom and right: the shifted side lies below or right of the boundary.
bool reversed(LocalGradient::Direction direction);

// Tone curve, detail, vignette, mixer and mask of a recipe.
struct Effects {
  double darks = 0;    // tone curve at a quarter of the input range
  double midtones = 0; // at the middle
  double lights = 0;   // at three quarters
  double denoise = 0;
  double sharpness = 0;
  double vignette = 0;
  ColorMixer mixer;
  std::optional<LocalGradient> local;

  static constexpr std::tuple fields{
      Field<Effects, double>{"darks", &Effects::darks, {-1, 1}},
      Field<Effects, double>{"midtones", &Effects::midtones, {-1, 1}},
      Field<Effects, double>{"lights", &Effects::lights, {-1, 1}},
      Field<Effects, double>{"denoise", &Effects::denoise, {0, 1}},
      Field<Effects, double>{"sharpness", &Effects::sharpness, {0, 1}},
      Field<Effects, double>{"vignette", &Effects::vignette, {0, 1}},
      Field<Effects, ColorMixer>{"mixer", &Effects::mixer},
      Field<Effects, std::optional<LocalGradient>>{"local", &Effects::local},
  };

  // Output levels of the tone curve at the inputs 0, 0.25, 0.5, 0.75 and 1; each amount moves
  // its point by at most 0.12 and the end points never move.
  std::array<double, 5> curve() const;

  // The gradient, or the default gradient when there is none.
  LocalGradient mask() const { return local.value_or(LocalGradient{}); }
  // Stores the gradient; the default gradient is stored as none.
  void setMask(const LocalGradient& gradient);

  // True when every amount, the mixer and a present gradient lie in their ranges.
  bool isValid() const { return fieldsValid(*this); }
  bool operator==(const Effects&) const = default;
  std::size_t hash() const { return hashFields(*this); }

  // The image with the effects stage of the develop steps applied (their order and rules are in
  // render/DevelopSteps.hpp; defined there): default effects return the very image given, the
  // extent is kept, amounts are used as they are. Throws what LocalGradient::apply throws.
  imaging::Image apply(const imaging::Image& image) const;
};

} // namespace ostrel
