// The presets file on real files: what a missing, damaged, unreadable or unwritable file does to
// loading, saving and removing, the name and panel rules, and what a saved preset holds.

#include "pelorin/workspace/PresetStore.hpp"

#include "fixtures/Errors.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Files.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using fixtures::errorOf;
using ostrel::Recipe;
using pelorin::AdjustmentGroup;
using pelorin::PresetStore;
using pelorin::RecipePreset;

const std::set<AdjustmentGroup> light{AdjustmentGroup::light};
const std::set<AdjustmentGroup> color{AdjustmentGroup::color};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> names(const std::vector<RecipePreset>& presets) {
  std::vector<std::string> result;
  for (const RecipePreset& preset : presets) {
    result.push_back(preset.name);
  }
  return result;
}

Recipe edited() {
  Recipe recipe;
  recipe.exposure = 1;
  recipe.contrast = 0.25;
  recipe.warmth = 0.3;
  recipe.tint = -0.1;
  recipe.saturation = 0.2;
  recipe.rotation = 1;
  recipe.left = 0.1;
  recipe.setAngle(3);
  return recipe;
}

// A preset object as a hand-edited file may hold it.
// The stored form of a recipe with one value changed.
std::string recipeJson(const std::function<void(Recipe&)>& change = {}) {
  Recipe recipe;
  recipe.exposure = 0.5;
  if (change) {
    change(recipe);
  }
  return ostrel::toJson(recipe);
}

std::string presetJson(const std::string& name, const std::string& groups,
                       const std::string& recipe = recipeJson()) {
  return R"({"id":"6f1c3f0e-8c1a-4b53-9d57-2a4e0c1b9a77","name":")" + name + R"(","recipe":)" +
         recipe + R"(,"groups":)" + groups + "}";
}

// A JSON array of the given preset objects.
std::string list(std::initializer_list<std::string> presets) {
  std::string text = "[";
  for (const std::string& preset : presets) {
    text += text.size() > 1 ? "," : "";
    text += preset;
  }
  return text + "]";
}

std::string cutShort(std::string text) {
  text.pop_back();
  return text;
}

struct Folder {
  fixtures::TempDir dir;
  fs::path url = dir / "Library" / "Support" / "Presets.json";
  PresetStore store{url};
};

TEST(PresetStoreTest, WithoutAFileNothingIsStoredAndTheFirstSaveCreatesTheFolder) {
  const Folder f;
  EXPECT_TRUE(f.store.load().empty());
  EXPECT_FALSE(fs::exists(f.url.parent_path())); // loading creates nothing

  const std::vector<RecipePreset> saved = f.store.save("  Warm Film\n", edited(), light);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "Warm Film"); // stored without the surrounding spaces
  EXPECT_EQ(saved[0].groups, light);
  EXPECT_EQ(f.store.load(), saved);

  // One compact array, the id in upper case, no temporary file left beside it.
  const std::string text = contents(f.url);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("\"id\":\"" + saved[0].id.text() + "\""), std::string::npos);
  EXPECT_NE(text.find(R"("groups":["光线"])"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.url.parent_path()), fs::directory_iterator()),
            1);
}

TEST(PresetStoreTest, ASavedPresetHoldsOnlyItsPanels) {
  const Folder f;
  const RecipePreset colour = f.store.save("色彩", edited(), color).back();
  Recipe expected;
  expected.warmth = 0.3;
  expected.tint = -0.1;
  expected.saturation = 0.2;
  EXPECT_EQ(colour.recipe, expected); // no exposure, no crop, no rotation

  // The crop panel carries the quarter turns with the angle and the insets.
  const RecipePreset crop = f.store.save("裁切", edited(), {AdjustmentGroup::crop}).back();
  EXPECT_EQ(crop.recipe.rotation, 1);
  EXPECT_EQ(crop.recipe.left, 0.1);
  EXPECT_EQ(crop.recipe.angle(), 3);
  EXPECT_EQ(crop.recipe.exposure, 0);

  // Values outside the chosen panels do not count against the recipe; inside them they do.
  Recipe wild = edited();
  wild.exposure = 99;
  EXPECT_EQ(f.store.save("wild colour", wild, color).back().recipe.exposure, 0);
  EXPECT_EQ(errorOf([&] { f.store.save("wild light", wild, light); }), "编辑参数无效");
  Recipe later = edited();
  later.version = 2;
  EXPECT_EQ(errorOf([&] { f.store.save("later", later, color); }), "编辑参数无效");
  EXPECT_EQ(names(f.store.load()), (std::vector<std::string>{"色彩", "裁切", "wild colour"}));
}

TEST(PresetStoreTest, ABlankNameOrNoPanelIsRefusedWithoutReadingTheFile) {
  const Folder f;
  f.dir.write("Library/Support/Presets.json", "not json");
  for (const char* blank : {"", "   ", "\t\n", "\u3000"}) {
    EXPECT_EQ(errorOf([&] { f.store.save(blank, edited(), light); }), "请选择调整并填写名称")
        << blank;
  }
  EXPECT_EQ(errorOf([&] { f.store.save("Proper", edited(), {}); }), "请选择调整并填写名称");
  EXPECT_EQ(contents(f.url), "not json");
}

TEST(PresetStoreTest, NamesAreUniqueWhateverTheCaseOrTheSurroundingSpaces) {
  const Folder f;
  f.store.save("Warm Film", edited(), light);
  f.store.save("Caf\u00E9", edited(), light);
  const std::string before = contents(f.url);
  for (const char* same : {"warm film", "WARM FILM", "  Warm Film ", "Warm Film\n",
                           "CAFE\u0301" /* decomposed, upper case */}) {
    EXPECT_EQ(errorOf([&] { f.store.save(same, edited(), color); }), "预设名称已存在") << same;
  }
  EXPECT_EQ(contents(f.url), before);
  // Other letters are other names.
  EXPECT_EQ(errorOf([&] { f.store.save("Cafe", edited(), color); }), "(no error)");
  EXPECT_EQ(errorOf([&] { f.store.save("Warm  Film", edited(), color); }), "(no error)");
}

TEST(PresetStoreTest, RemovalKeepsTheOrderAndAlwaysWritesTheFile) {
  const Folder f;
  // With no file, removing creates one holding an empty list.
  EXPECT_TRUE(f.store.remove(ostrel::Uuid::random()).empty());
  EXPECT_EQ(contents(f.url), "[]");

  f.store.save("one", edited(), light);
  const ostrel::Uuid middle = f.store.save("two", edited(), color).back().id;
  f.store.save("three", edited(), light);
  const std::vector<RecipePreset> all = f.store.load();

  EXPECT_EQ(f.store.remove(ostrel::Uuid::random()), all); // an unknown id changes nothing
  EXPECT_EQ(f.store.load(), all);
  const std::vector<RecipePreset> rest = f.store.remove(middle);
  EXPECT_EQ(names(rest), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(f.store.load(), rest);
  // A new preset goes last.
  EXPECT_EQ(names(f.store.save("two", edited(), light)),
            (std::vector<std::string>{"one", "three", "two"}));
}

TEST(PresetStoreTest, AHandEditedFileIsReadWhateverItsKeyOrderCaseOrExtraKeys) {
  const Folder f;
  f.dir.write("Library/Support/Presets.json",
              R"([{"groups":["色彩","光线","色彩"],"note":"mine","recipe":)" +
                  recipeJson([](Recipe& r) { r.warmth = 0.2; }) +
                  R"(,"name":"Hand","id":"6f1c3f0e-8c1a-4b53-9d57-2a4e0c1b9a77"}])");
  const std::vector<RecipePreset> presets = f.store.load();
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].id.text(), "6F1C3F0E-8C1A-4B53-9D57-2A4E0C1B9A77");
  EXPECT_EQ(presets[0].groups, (std::set{AdjustmentGroup::light, AdjustmentGroup::color}));
  EXPECT_EQ(presets[0].recipe.warmth, 0.2);
}

// A damaged file is reported by every operation and never replaced.
TEST(PresetStoreTest, ADamagedFileFailsEveryOperationAndIsNeverOverwritten) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {list({presetJson("a", "[]")}), "预设版本不兼容"}, // no panel
      {list({presetJson("a", R"(["光线"])", recipeJson([](Recipe& r) { r.version = 2; }))}),
       "预设版本不兼容"},
      {list({presetJson("a", R"(["光线"])", recipeJson([](Recipe& r) { r.exposure = 9; }))}),
       "预设版本不兼容"},
      {list({presetJson("a", R"(["light"])")}), "预设文件已损坏"}, // unknown title
      {list({presetJson("a", R"("光线")")}), "预设文件已损坏"},    // wrong type
      {R"([{"id":"6f1c3f0e-8c1a-4b53-9d57-2a4e0c1b9a77","name":"a","groups":["光线"]}])",
       "预设文件已损坏"}, // no recipe
      {cutShort(list({presetJson("a", R"(["光线"])")})), "预设文件已损坏"},
      {"{}", "预设文件已损坏"},
      {"", "预设文件已损坏"},
      {"[\"\xFF\"]", "预设文件已损坏"},
  };
  for (const auto& c : cases) {
    const Folder f;
    f.dir.write("Library/Support/Presets.json", c.text);
    EXPECT_EQ(errorOf([&] { f.store.load(); }), c.message) << c.text;
    EXPECT_EQ(errorOf([&] { f.store.save("b", edited(), light); }), c.message) << c.text;
    EXPECT_EQ(errorOf([&] { f.store.remove(ostrel::Uuid::random()); }), c.message) << c.text;
    EXPECT_EQ(contents(f.url), c.text);
  }
  // One bad preset fails the whole list, good ones before it included.
  const Folder f;
  f.dir.write("Library/Support/Presets.json",
              list({presetJson("good", R"(["光线"])") + "," + presetJson("bad", "[]")}));
  EXPECT_EQ(errorOf([&] { f.store.load(); }), "预设版本不兼容");
}

TEST(PresetStoreTest, AFileThatCannotBeReadOrWrittenIsReportedAndKept) {
  const Folder f;
  f.store.save("kept", edited(), light);
  const std::string before = contents(f.url);

  ::chmod(f.url.c_str(), 0);
  EXPECT_EQ(fixtures::errorWithoutPrivileges([&] { f.store.load(); }), "无法读取预设文件");
  EXPECT_EQ(fixtures::errorWithoutPrivileges([&] { f.store.save("new", edited(), light); }),
            "无法读取预设文件");
  ::chmod(f.url.c_str(), 0644);

  ::chmod(f.url.parent_path().c_str(), 0555);
  EXPECT_EQ(fixtures::errorWithoutPrivileges([&] { f.store.save("new", edited(), light); }),
            "无法保存预设");
  EXPECT_EQ(fixtures::errorWithoutPrivileges([&] { f.store.remove(ostrel::Uuid::random()); }),
            "无法保存预设");
  ::chmod(f.url.parent_path().c_str(), 0755);
  EXPECT_EQ(contents(f.url), before);

  // A folder in the file's place, and a file in the place of its folder.
  const Folder folder;
  fs::create_directories(folder.url);
  EXPECT_EQ(errorOf([&] { folder.store.load(); }), "无法读取预设文件");
  const Folder blocked;
  blocked.dir.write("Library/Support", "a file");
  EXPECT_TRUE(blocked.store.load().empty());
  EXPECT_EQ(errorOf([&] { blocked.store.save("new", edited(), light); }), "无法保存预设");
}

TEST(PresetStoreTest, TheStandardFileLiesInTheApplicationSupportBase) {
  const fixtures::TempDir home;
  const char* previous = std::getenv("PELORIN_HOME");
  const std::string saved = previous ? previous : "";
  ::setenv("PELORIN_HOME", home.path().c_str(), 1);
  EXPECT_EQ(PresetStore::standard().url(), home.path() / "Library" / "Presets.json");
  if (previous) {
    ::setenv("PELORIN_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("PELORIN_HOME");
  }
}

} // namespace
