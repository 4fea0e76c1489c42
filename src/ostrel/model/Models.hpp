#pragma once

// The catalog's value model: the develop recipe of a photo, the stamp that tells whether an
// original changed, and the photo record itself. All are plain values that may be copied to any
// thread; the catalog stores each photo record as its JSON text.

#include "ostrel/base/Date.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/CaptureMetadata.hpp"
#include "ostrel/model/Effects.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace ostrel {

// The non-destructive develop settings of one photo. `Recipe()` is the unedited recipe.
//
// The effects and the straighten angle are stored as optionals and reached through
// `adjustments()` and `angle()`, which store their defaults as absent so that an edit undone by
// hand gives back a recipe equal to `Recipe()`. Decoding keeps what it reads; nothing here checks
// ranges except `isValid`. The stored fields, their ranges and defaults are listed once, in
// `fields` at the end.
class Recipe {
public:
  int version = 1;
  int rotation = 0; // quarter turns (declared here, beside the other integer, to pack the record)
  double exposure = 0; // stops
  double warmth = 0;
  double tint = 0;
  double highlights = 0;
  double shadows = 0;
  double contrast = 0;
  double saturation = 0;
  // Crop insets as fractions of the width or height after the quarter turns; each opposite pair
  // at most `maxInset` together.
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;

  // The largest single inset and the largest sum of two opposite insets.
  static constexpr double maxInset = 0.98;

  // The stored effects, or the defaults. Setting the defaults stores none.
  Effects adjustments() const { return effects_.value_or(Effects{}); }
  void setAdjustments(const Effects& effects);

  // The straighten angle in degrees, 0 when none is stored. Setting 0 (either sign) stores none;
  // any other value is stored unchanged.
  double angle() const { return straighten_.value_or(0.0); }
  void setAngle(double degrees);

  // The stored forms, as decoded; only readers of the raw record need them.
  const SharedValue<Effects>& storedEffects() const { return effects_; }
  std::optional<double> storedStraighten() const { return straighten_; }

  // Every field in its range (see `fields`) and each pair of opposite insets at most `maxInset`
  // together.
  bool isValid() const;

  // All fields by value: -0 equals 0 and a NaN makes a recipe unequal even to itself; stored
  // default effects differ from none, and a stored angle of 0 from none.
  bool operator==(const Recipe&) const = default;
  std::size_t hash() const { return hashFields(*this); }

  // Brings a recipe read from an older stored form up to the current one; reading calls it
  // after the fields. Version 1 is the only stored form so far, so nothing changes, and a recipe
  // of another version is kept as read (and is invalid).
  static void upgrade(const JsonObject& stored, Recipe& recipe);
  static bool isCurrent(const Recipe& recipe) { return recipe.version == 1; }

private:
  // Out of line: most photos have none, and photos edited alike share one.
  SharedValue<Effects> effects_;
  std::optional<double> straighten_;

public:
  // The stored fields in stored key order (this is also the order of hashing). Only the JSON
  // codec reaches the private `effects` and `straighten` through it; everything else goes
  // through `adjustments()` and `angle()`.
  static constexpr std::tuple fields{
      Field<Recipe, int>{"version", &Recipe::version, {1, 1}, 1},
      Field<Recipe, double>{"exposure", &Recipe::exposure, {-5, 5}},
      Field<Recipe, double>{"warmth", &Recipe::warmth, {-1, 1}},
      Field<Recipe, double>{"tint", &Recipe::tint, {-1, 1}},
      Field<Recipe, double>{"highlights", &Recipe::highlights, {-1, 1}},
      Field<Recipe, double>{"shadows", &Recipe::shadows, {-1, 1}},
      Field<Recipe, double>{"contrast", &Recipe::contrast, {-1, 1}},
      Field<Recipe, double>{"saturation", &Recipe::saturation, {-1, 1}},
      Field<Recipe, SharedValue<Effects>>{"effects", &Recipe::effects_},
      Field<Recipe, int>{"rotation", &Recipe::rotation, {0, 3}},
      Field<Recipe, std::optional<double>>{"straighten", &Recipe::straighten_, {-45, 45}},
      Field<Recipe, double>{"left", &Recipe::left, {0, maxInset}},
      Field<Recipe, double>{"right", &Recipe::right, {0, maxInset}},
      Field<Recipe, double>{"top", &Recipe::top, {0, maxInset}},
      Field<Recipe, double>{"bottom", &Recipe::bottom, {0, maxInset}},
  };
};

// The size and modification date of an original when it was catalogued or relinked.
struct Stamp {
  std::int64_t bytes = 0;
  Date date;

  static constexpr std::tuple fields{
      Field<Stamp, std::int64_t>{"bytes", &Stamp::bytes},
      Field<Stamp, Date>{"date", &Stamp::date},
  };

  // The stamp of the item at `url` itself (a symbolic link is not followed), or nothing when it
  // cannot be read or is not a regular file.
  static std::optional<Stamp> of(const std::filesystem::path& url);

  bool operator==(const Stamp&) const = default;
  std::size_t hash() const { return hashFields(*this); }
};

// The catalog's record of one original image file, which stays where it is on disk.
struct Photo {
  Uuid id;
  std::string path;   // absolute canonical path of the original
  SharedText source; // import folder, parent folder, or "Lightroom · " and a catalog name
  std::optional<Stamp> stamp;
  std::optional<CaptureMetadata> capture;
  Recipe recipe;
  int rating = 0; // 0 to 5
  int flag = 0;   // -1 rejected, 0 none, 1 picked
  SharedText color;
  std::vector<SharedText> keywords;
  std::vector<SharedText> collections;
  // Names of the fields changed in this application; merges leave those alone.
  TextSet editedFields;

  // The stored fields in stored key order (the catalog's JSON form of a photo).
  static constexpr std::tuple fields{
      Field<Photo, Uuid>{"id", &Photo::id},
      Field<Photo, std::string>{"path", &Photo::path},
      Field<Photo, SharedText>{"source", &Photo::source},
      Field<Photo, std::optional<Stamp>>{"stamp", &Photo::stamp},
      Field<Photo, std::optional<CaptureMetadata>>{"capture", &Photo::capture},
      Field<Photo, Recipe>{"recipe", &Photo::recipe},
      Field<Photo, int>{"rating", &Photo::rating, {0, 5}},
      Field<Photo, int>{"flag", &Photo::flag, {-1, 1}},
      Field<Photo, SharedText>{"color", &Photo::color},
      Field<Photo, std::vector<SharedText>>{"keywords", &Photo::keywords},
      Field<Photo, std::vector<SharedText>>{"collections", &Photo::collections},
      Field<Photo, TextSet>{"editedFields", &Photo::editedFields},
  };

  // An empty record with the all-zero id, for readers to fill.
  Photo() = default;
  // The record for the original at `url`: a new id, the canonical path, the given source or the
  // parent folder of `url` as passed, and the file's stamp when it can be read. Never fails.
  explicit Photo(const std::filesystem::path& url,
                 std::optional<std::string> source = std::nullopt);

  std::filesystem::path url() const { return std::filesystem::path(path); }
  // The file name with its extension.
  std::string name() const { return url().filename().string(); }
  bool isRaw() const;

  // Throws OstrelError "原片离线或无法读取" when the original cannot be read as a regular file,
  // "请重新关联原片" when the record has no stamp or the file's size or date changed.
  void checkOriginal() const;

  // The property dictionary of the original's first image, read from its headers without
  // decoding pixels (see ImageProperties.cpp). Throws Cancelled when `cancel` is set before or
  // after the read, the errors of checkOriginal() before and after it (so a file that changes
  // meanwhile is not trusted), and OstrelError "无法读取照片信息" when the file is not an image
  // that can be opened.
  imaging::PropertyDictionary readImageProperties(const CancelToken& cancel = {}) const;

  // Set the rating (limited to 0…5), the flag and the colour label, and mark the field as edited
  // here, even when the value stays the same.
  void rate(int value);
  void mark(int value);
  void label(std::string value);

  // Points the record at another file: its path, source (unless it came from a Lightroom
  // catalog) and stamp; the capture is cleared. Throws OstrelError "请选择可读取的照片" and
  // changes nothing when the file is not a readable regular file of a catalogued type.
  void reconnect(const std::filesystem::path& url);

  // Merges an incoming record for the same original into this stored one: the capture when
  // this has none and both have the same stamp and path, the rating, flag and colour when unset
  // and not edited here, and the sorted union of keywords and collections.
  void supplement(const Photo& incoming);

  bool operator==(const Photo&) const = default;

  // The text that starts the source of every photo read from a Lightroom catalog.
  static constexpr std::string_view lightroomPrefix = "Lightroom \u00B7 ";

private:
  static std::string originalPath(const std::filesystem::path& url);
};


} // namespace ostrel

