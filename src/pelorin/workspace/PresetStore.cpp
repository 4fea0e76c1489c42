#include "pelorin/workspace/PresetStore.hpp"

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/Text.hpp"
#include "pelorin/kit/Locations.hpp"

#include <system_error>

namespace pelorin {

namespace {

// Far above any real file (a preset takes well under two kilobytes), so a stray huge file is
// refused unread.
constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

[[noreturn]] void fail(const char* message) {
  throw ostrel::OstrelError(message);
}

// The file's bytes, or nothing when there is no file.
std::optional<std::string> readFile(const std::filesystem::path& url) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(url, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return std::nullopt;
  }
  try {
    return ostrel::Files::readBounded(url, maximumFileSize);
  } catch (const ostrel::FileError&) {
    fail("无法读取预设文件");
  }
}

} // namespace

PresetStore PresetStore::standard() {
  return PresetStore(Locations::base(Locations::Directory::applicationSupport) / "Presets.json");
}

std::vector<RecipePreset> PresetStore::load() const {
  const std::optional<std::string> bytes = readFile(url_);
  if (!bytes) {
    return {};
  }
  std::vector<RecipePreset> presets;
  try {
    presets = ostrel::fromJson<std::vector<RecipePreset>>(*bytes);
  } catch (const ostrel::JsonError&) {
    fail("预设文件已损坏");
  }
  // One bad preset fails the whole list: a partial list would be written back by the next save.
  for (const RecipePreset& preset : presets) {
    if (!preset.isValid()) {
      fail("预设版本不兼容");
    }
  }
  return presets;
}

std::vector<RecipePreset> PresetStore::save(std::string_view name, const ostrel::Recipe& recipe,
                                            const std::set<AdjustmentGroup>& groups) const {
  const std::string trimmed = ostrel::Text::trimmed(name);
  if (trimmed.empty() || groups.empty()) {
    fail("请选择调整并填写名称");
  }
  std::vector<RecipePreset> presets = load();
  for (const RecipePreset& stored : presets) {
    if (ostrel::Text::equalIgnoringCase(stored.name, trimmed)) {
      fail("预设名称已存在");
    }
  }
  // Only the chosen panels: every other value stays the unedited default.
  ostrel::Recipe carried;
  for (const AdjustmentGroup group : groups) {
    apply(group, recipe, carried);
  }
  if (recipe.version != 1 || !carried.isValid()) {
    fail("编辑参数无效");
  }
  presets.push_back(RecipePreset{ostrel::Uuid::random(), trimmed, carried, groups});
  return write(presets);
}

std::vector<RecipePreset> PresetStore::remove(const ostrel::Uuid& id) const {
  std::vector<RecipePreset> presets = load();
  std::erase_if(presets, [&id](const RecipePreset& preset) { return preset.id == id; });
  return write(presets);
}

const std::vector<RecipePreset>&
PresetStore::write(const std::vector<RecipePreset>& presets) const {
  // Encoding cannot fail for valid presets (every number is finite), but a name that is not
  // UTF-8 could; either way nothing is written.
  std::string bytes;
  try {
    bytes = ostrel::toJson(presets);
  } catch (const ostrel::JsonError&) {
    fail("无法保存预设");
  }
  try {
    ostrel::Files::createFolders(url_.parent_path());
    ostrel::Files::writeAtomically(url_, bytes);
  } catch (const std::system_error&) {
    fail("无法保存预设");
  }
  return presets;
}

} // namespace pelorin
