#pragma once

// The user's develop presets, kept in one JSON file ("Presets.json" in the application-support
// base): a compact array of presets (RecipePreset) in the order they were saved. The store
// holds nothing but the file's location and caches nothing: every call reads the file again, so
// a change made by hand is seen by the next call.
//
// Every failure is an OstrelError whose message users see as it is:
//   "无法读取预设文件"       the file exists but cannot be read (or is absurdly large)
//   "预设文件已损坏"         it is not a JSON array of presets (a missing key, a wrong type, an
//                           unknown panel title)
//   "预设版本不兼容"         a stored preset has an invalid recipe or carries no panel
//   "请选择调整并填写名称"   saving with a blank name or no panel
//   "预设名称已存在"         saving under a stored name, ignoring case
//   "编辑参数无效"           saving from a recipe that is not valid
//   "无法保存预设"           the folder or the file cannot be written
// A file that cannot be read or decoded is never repaired, moved aside or replaced: loading,
// saving and removing all fail until it is fixed or removed by hand. Writing is atomic, so a
// failed write leaves the previous file as it was and a reader never sees half a file.
//
// Calls are synchronous and made on the GUI thread (the file is small).

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/workspace/RecipePreset.hpp"

#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

namespace pelorin {

class PresetStore {
public:
  explicit PresetStore(std::filesystem::path url) : url_(std::move(url)) {}

  // "Presets.json" in the application-support base, as the environment says now.
  static PresetStore standard();

  const std::filesystem::path& url() const { return url_; }

  // The stored presets in file order; empty when there is no file (nothing is created).
  std::vector<RecipePreset> load() const;

  // Stores a new preset at the end of the list and returns the whole new list. The name is
  // trimmed; the preset's recipe is the unedited recipe with the chosen panels of `recipe`
  // copied in. Checks, in order: a blank name or no panel (the file is not read), the stored
  // list, a name already stored (ignoring case), a recipe that is not valid.
  std::vector<RecipePreset> save(std::string_view name, const ostrel::Recipe& recipe,
                                 const std::set<AdjustmentGroup>& groups) const;

  // Removes the preset with `id`, keeping the order of the others, and returns the rest. The
  // file is written even when no preset had that id (with no file, an empty list is written).
  std::vector<RecipePreset> remove(const ostrel::Uuid& id) const;

  bool operator==(const PresetStore&) const = default;

private:
  const std::vector<RecipePreset>& write(const std::vector<RecipePreset>& presets) const;

  std::filesystem::path url_;
};

} // namespace pelorin
