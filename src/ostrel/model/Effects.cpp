#include "ostrel/model/Effects.hpp"

#include "ostrel/base/Hash.hpp"

#include <algorithm>

namespace ostrel {

namespace {

// Inclusive; a NaN fails.
bool within(double value, double lowest, double highest) {
  return value >= lowest && value <= highest;
}

constexpr std::array<std::string_view, 8> bandNames = {"red",  "orange", "yellow", "green",
                                                       "cyan", "blue",   "purple", "magenta"};
constexpr std::array<std::string_view, 4> directionNames = {"top", "bottom", "left", "right"};

} // namespace

// MARK: ColorMixer

std::string_view rawValue(ColorMixer::Band band) {
  return bandNames[static_cast<int>(band)];
}

std::optional<ColorMixer::Band> bandNamed(std::string_view name) {
  const auto found = std::find(bandNames.begin(), bandNames.end(), name);
  if (found == bandNames.end()) {
    return std::nullopt;
  }
  return ColorMixer::bands[found - bandNames.begin()];
}

std::size_t ColorMixer::Mix::hash() const {
  return Hasher().add(hue).add(saturation).add(lightness).result();
}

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

bool ColorMixer::isValid() const {
  return std::all_of(values.begin(), values.end(), [](const auto& entry) {
    const Mix& mix = entry.second;
    return bandNamed(entry.first) && within(mix.hue, -1, 1) && within(mix.saturation, -1, 1) &&
           within(mix.lightness, -1, 1);
  });
}

std::size_t ColorMixer::hash() const {
  Hasher hasher;
  hasher.add(values.size());
  for (const auto& [name, mix] : values) {
    hasher.add(name).add(mix.hash());
  }
  return hasher.result();
}

// MARK: LocalGradient

std::string_view rawValue(LocalGradient::Direction direction) {
  return directionNames[static_cast<int>(direction)];
}

std::optional<LocalGradient::Direction> directionNamed(std::string_view name) {
  const auto found = std::find(directionNames.begin(), directionNames.end(), name);
  if (found == directionNames.end()) {
    return std::nullopt;
  }
  return LocalGradient::directions[found - directionNames.begin()];
}

bool vertical(LocalGradient::Direction direction) {
  return direction == LocalGradient::Direction::top ||
         direction == LocalGradient::Direction::bottom;
}

bool reversed(LocalGradient::Direction direction) {
  return direction == LocalGradient::Direction::bottom ||
         direction == LocalGradient::Direction::right;
}

double LocalGradient::start() const {
  return center() - std::max(feather, 0.00001) * 0.5;
}
double LocalGradient::end() const {
  return center() + std::max(feather, 0.00001) * 0.5;
}

std::size_t LocalGradient::hash() const {
  return Hasher().add(rawValue(direction)).add(boundary).add(feather).add(exposure).result();
}

// MARK: Effects

std::array<double, 5> Effects::curve() const {
  return {0, 0.25 + 0.12 * darks, 0.5 + 0.12 * midtones, 0.75 + 0.12 * lights, 1};
}

void Effects::setMask(const LocalGradient& gradient) {
  if (gradient == LocalGradient{}) {
    local.reset();
    return;
  }
  local = gradient;
}

bool Effects::isValid() const {
  const bool amounts = within(darks, -1, 1) && within(midtones, -1, 1) && within(lights, -1, 1) &&
                       within(denoise, 0, 1) && within(sharpness, 0, 1) && within(vignette, 0, 1);
  if (!amounts || !mixer.isValid()) {
    return false;
  }
  return !local || (within(local->boundary, -1, 1) && within(local->feather, 0, 1) &&
                    within(local->exposure, -5, 5));
}

std::size_t Effects::hash() const {
  Hasher hasher;
  hasher.add(darks).add(midtones).add(lights).add(denoise).add(sharpness).add(vignette);
  hasher.add(mixer.hash());
  hasher.add(local.has_value());
  if (local) {
    hasher.add(local->hash());
  }
  return hasher.result();
}

// MARK: JSON

void write(JsonWriter& out, const ColorMixer::Mix& value) {
  out.beginObject();
  out.field("hue", value.hue);
  out.field("saturation", value.saturation);
  out.field("lightness", value.lightness);
  out.endObject();
}

void read(JsonValue in, ColorMixer::Mix& value) {
  const JsonObject object = in.asObject();
  value.hue = object.requireDouble("hue");
  value.saturation = object.requireDouble("saturation");
  value.lightness = object.requireDouble("lightness");
}

void write(JsonWriter& out, const ColorMixer& value) {
  out.beginObject();
  out.field("values", value.values);
  out.endObject();
}

void read(JsonValue in, ColorMixer& value) {
  value.values = in.asObject().require<std::map<std::string, ColorMixer::Mix>>("values");
}

void write(JsonWriter& out, const LocalGradient& value) {
  out.beginObject();
  out.field("direction", rawValue(value.direction));
  out.field("boundary", value.boundary);
  out.field("feather", value.feather);
  out.field("exposure", value.exposure);
  out.endObject();
}

void read(JsonValue in, LocalGradient& value) {
  const JsonObject object = in.asObject();
  const std::optional<LocalGradient::Direction> direction =
      directionNamed(object.at("direction").asStringView());
  if (!direction) {
    throw JsonError("unknown gradient direction");
  }
  value.direction = *direction;
  value.boundary = object.requireDouble("boundary");
  value.feather = object.requireDouble("feather");
  value.exposure = object.requireDouble("exposure");
}

void write(JsonWriter& out, const Effects& value) {
  out.beginObject();
  out.field("darks", value.darks);
  out.field("midtones", value.midtones);
  out.field("lights", value.lights);
  out.field("denoise", value.denoise);
  out.field("sharpness", value.sharpness);
  out.field("vignette", value.vignette);
  out.field("mixer", value.mixer);
  out.field("local", value.local);
  out.endObject();
}

void read(JsonValue in, Effects& value) {
  const JsonObject object = in.asObject();
  value.darks = object.requireDouble("darks");
  value.midtones = object.requireDouble("midtones");
  value.lights = object.requireDouble("lights");
  value.denoise = object.requireDouble("denoise");
  value.sharpness = object.requireDouble("sharpness");
  value.vignette = object.requireDouble("vignette");
  value.mixer = object.require<ColorMixer>("mixer");
  value.local = object.optional<LocalGradient>("local");
}

} // namespace ostrel
