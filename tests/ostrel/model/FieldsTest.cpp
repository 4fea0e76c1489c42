/*
 * Compares the field tables of the model records with the records themselves: names, stored order,
 * ranges, fallbacks and the flag that tells numbers from other fields. The static_assert lines run
 * in the compiler, so a wrong range stops the build. At run time one template walks a record's
 * table beside a default-made record, and a second test looks fields up by name, as an editor
 * would.
 */
#include "ostrel/model/Fields.hpp"

#include "ostrel/model/Models.hpp"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace ostrel;

// Editors read ranges and defaults at compile time as well as at run time.
static_assert(fieldNamed<Recipe>("exposure")->range.highest == 5);
// The lookup gives an optional. Following an empty one is not a constant expression, so a name
// missing from the table stops the build here too.
static_assert(fieldNamed<Recipe>("version")->fallback == 1);
static_assert(!fieldNamed<Effects>("mixer")->number);
// This lookup goes by member pointer instead of by name, so renaming the member is caught by the
// compiler.
static_assert(fieldRange(&Recipe::left).highest == Recipe::maxInset);
static_assert(fieldRange(&LocalGradient::feather).lowest == 0);

// The defaults a table states are the ones a default-made record has: numbers equal `fallback`,
// optionals are absent.
template <class Record> void expectTableDefaults(const char* record) {
  const Record made{};
  fields::forEach<Record>([&](const auto& field) {
    using Value = std::remove_cvref_t<decltype(made.*field.member)>;
    // The branches must be `if constexpr`: the lambda is compiled once for each field type, and
    // `has_value()` does not exist on a number. A field that is neither arithmetic nor optional
    // matches no branch and goes unchecked.
    if constexpr (std::is_arithmetic_v<Value>) {
      EXPECT_EQ(made.*field.member, field.fallback) << record << "." << field.name;
    } else if constexpr (fields::IsOptional<Value>::value) {
      EXPECT_FALSE((made.*field.member).has_value()) << record << "." << field.name;
    }
  });
}

TEST(FieldsTest, TableDefaultsAreTheRecordDefaults) {
  expectTableDefaults<Recipe>("Recipe");
  expectTableDefaults<Effects>("Effects");
  expectTableDefaults<ColorMixer::Mix>("Mix");
  expectTableDefaults<LocalGradient>("LocalGradient");
  expectTableDefaults<Stamp>("Stamp");
  expectTableDefaults<Photo>("Photo");
}

TEST(FieldsTest, EditorsFindNamesRangesAndDefaultsInStoredOrder) {
  std::vector<std::string> names;
  for (const FieldInfo& info : describeFields<Recipe>()) {
    names.emplace_back(info.name);
  }
  // Comparing whole vectors checks order as well as names. The written JSON has the same order,
  // with effects before rotation and straighten before left, so moving a table entry matters
  // beyond this list.
  const std::vector<std::string> stored = {"version",    "exposure", "warmth",     "tint",
                                           "highlights", "shadows",  "contrast",   "saturation",
                                           "effects",    "rotation", "straighten", "left",
                                           "right",      "top",      "bottom"};
  EXPECT_EQ(names, stored);

  struct Case {
    std::optional<FieldInfo> info;
    double lowest;
    double highest;
  };
  const Case cases[] = {
      {fieldNamed<Recipe>("straighten"), -45, 45},
      {fieldNamed<Recipe>("bottom"), 0, Recipe::maxInset},
      {fieldNamed<Recipe>("rotation"), 0, 3},
      {fieldNamed<Effects>("denoise"), 0, 1},
      {fieldNamed<ColorMixer::Mix>("lightness"), -1, 1},
      {fieldNamed<LocalGradient>("exposure"), -5, 5},
  };
  for (const Case& c : cases) {
    // Stops the test on an unknown name before the lines below look inside the optional.
    ASSERT_TRUE(c.info);
    EXPECT_TRUE(c.info->number) << c.info->name;
    EXPECT_EQ(c.info->range.lowest, c.lowest) << c.info->name;
    EXPECT_EQ(c.info->range.highest, c.highest) << c.info->name;
    EXPECT_EQ(c.info->fallback, 0) << c.info->name;
  }
  EXPECT_FALSE(fieldNamed<Recipe>("effects")->number);
  EXPECT_FALSE(fieldNamed<LocalGradient>("direction")->number);
  // The angle is stored under the name "straighten"; setAngle is just its accessor, so "angle"
  // finds nothing.
  EXPECT_FALSE(fieldNamed<Recipe>("angle"));
}

} // namespace
