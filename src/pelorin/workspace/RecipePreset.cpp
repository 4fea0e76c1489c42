/*
 * Converts a preset to and from one JSON object; both functions must use the same four key names,
 * or saved presets no longer load.
 */
#include "pelorin/workspace/RecipePreset.hpp"

namespace pelorin {

void write(ostrel::JsonWriter& out, const RecipePreset& preset) {
  out.beginObject();
  out.field("id", preset.id);
  out.field("name", preset.name);
  out.field("recipe", preset.recipe);
  out.field("groups", preset.groups);
  out.endObject();
}

void read(ostrel::JsonValue in, RecipePreset& preset) {
  const ostrel::JsonObject object = in.asObject();
  // Members are filled in turn, so a throw leaves `preset` partly overwritten.
  preset.id = object.require<ostrel::Uuid>("id");
  preset.name = object.require<std::string>("name");
  preset.recipe = object.require<ostrel::Recipe>("recipe");
  preset.groups = object.require<std::set<AdjustmentGroup>>("groups");
}

} // namespace pelorin
