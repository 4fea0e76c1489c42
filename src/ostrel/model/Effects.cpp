/*
 * Holds the lookups and derived values behind the colour mixer, the local gradient and the tone
 * curve. Bands and directions are translated to and from fixed texts through two name tables; the
 * mixer uses those texts as map keys, and the JSON functions store a direction as its text.
 * Neutral settings are dropped instead of stored: a zero mix leaves the map and a default gradient
 * clears the mask.
 */
#include "ostrel/model/Effects.hpp"

#include "ostrel/base/EnumNames.hpp"

#include <algorithm>

namespace ostrel {

namespace {

// Changing a text orphans entries stored under the old one: mix no longer finds them and isValid
// turns false.
constexpr EnumNames<ColorMixer::Band, 8> bandNames({"red", "orange", "yellow", "green", "cyan",
                                                    "blue", "purple", "magenta"});
constexpr EnumNames<LocalGradient::Direction, 4> directionNames({"top", "bottom", "left", "right"});

} // namespace

// MARK: ColorMixer

std::string_view rawValue(ColorMixer::Band band) {
  return bandNames[band];
}

std::optional<ColorMixer::Band> bandNamed(std::string_view name) {
  return bandNames.find(name);
}

// A band without an entry reads as a default Mix, and looking it up adds nothing to the map.
ColorMixer::Mix ColorMixer::mix(Band band) const {
  const auto found = values.find(std::string(rawValue(band)));
  return found == values.end() ? Mix{} : found->second;
}

void ColorMixer::setMix(Band band, const Mix& mix) {
  const std::string key(rawValue(band));
  if (mix.isZero()) {
    values.erase(key);
    return;
  }
  values[key] = mix;
}

// Unknown keys must be rejected here, because mix would simply never look at them.
bool ColorMixer::isValid() const {
  return fieldsValid(*this) && std::all_of(values.begin(), values.end(), [](const auto& entry) {
           return bandNamed(entry.first).has_value();
         });
}

// MARK: LocalGradient

std::string_view rawValue(LocalGradient::Direction direction) {
  return directionNames[direction];
}

std::optional<LocalGradient::Direction> directionNamed(std::string_view name) {
  return directionNames.find(name);
}

bool vertical(LocalGradient::Direction direction) {
  return direction == LocalGradient::Direction::top ||
         direction == LocalGradient::Direction::bottom;
}

// Together with vertical this tells the four directions apart: bottom is vertical and reversed,
// left is neither.
bool reversed(LocalGradient::Direction direction) {
  return direction == LocalGradient::Direction::bottom ||
         direction == LocalGradient::Direction::right;
}

// The minimum feather keeps start below end even at feather 0, so the span between them is never
// zero. A feather of 0.2 reaches 0.1 to each side of the centre.
double LocalGradient::start() const {
  return center() - std::max(feather, 0.00001) * 0.5;
}
double LocalGradient::end() const {
  return center() + std::max(feather, 0.00001) * 0.5;
}

// MARK: Effects

std::array<double, 5> Effects::curve() const {
  // The end points stay fixed. With controls from -1 to 1 the inner points keep rising: darks 1
  // gives 0.37, midtones -1 gives 0.38.
  return {0, 0.25 + 0.12 * darks, 0.5 + 0.12 * midtones, 0.75 + 0.12 * lights, 1};
}

void Effects::setMask(const LocalGradient& gradient) {
  if (gradient == LocalGradient{}) {
    local.reset();
    return;
  }
  local = gradient;
}

// MARK: JSON

void write(JsonWriter& out, LocalGradient::Direction value) {
  write(out, rawValue(value));
}

void read(JsonValue in, LocalGradient::Direction& value) {
  const std::optional<LocalGradient::Direction> direction = directionNamed(in.asStringView());
  if (!direction) {
    throw JsonError("unknown gradient direction");
  }
  value = *direction;
}

// Reports an unknown name by returning false, where read throws; value is then left as it was.
bool scan(JsonCursor& in, LocalGradient::Direction& value) {
  std::string_view text;
  if (!in.string(text)) {
    return false;
  }
  const std::optional<LocalGradient::Direction> direction = directionNamed(text);
  if (direction) {
    value = *direction;
  }
  return direction.has_value();
}

} // namespace ostrel
