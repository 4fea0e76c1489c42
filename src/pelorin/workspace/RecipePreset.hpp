#pragma once

// A develop preset: a named recipe together with the panels it carries. Its recipe is the
// unedited recipe with only those panels copied in, so applying it changes nothing else.
//
// Stored as one JSON object with the keys "id" (the UUID, upper case when written, either case
// read), "name", "recipe" (the recipe's stored form) and "groups" (the panels' titles; their
// order carries no meaning). All four keys are required; other keys are ignored.

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <set>
#include <string>

namespace pelorin {

struct RecipePreset {
  ostrel::Uuid id;
  // Trimmed of white space at both ends when saved.
  std::string name;
  ostrel::Recipe recipe;
  // Never empty in a valid preset.
  std::set<AdjustmentGroup> groups;

  // A preset that can be applied: its recipe is valid and it carries a panel.
  bool isValid() const { return recipe.isValid() && !groups.empty(); }

  bool operator==(const RecipePreset&) const = default;
};

void write(ostrel::JsonWriter& out, const RecipePreset& preset);
// Throws JsonError for a missing or mistyped key or an unknown panel title; the recipe's ranges
// are not checked here (see `isValid`).
void read(ostrel::JsonValue in, RecipePreset& preset);

} // namespace pelorin
