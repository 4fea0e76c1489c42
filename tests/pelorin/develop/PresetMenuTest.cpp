// The preset menu and its picker sheet over a real presets file, driven by the menu's actions
// and by keys typed into the sheet: selective paste, saving (with a refused name first), applying
// a preset (to a real workspace with an offline original too), deleting after the question, and
// the alerts of a file that cannot be read or updated.

#include "pelorin/develop/PresetMenu.hpp"

#include "pelorin/develop/AdjustmentPicker.hpp"
#include "pelorin/develop/PresetHarness.hpp"
#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"
#include "support/WindowInput.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using develop::Applied;
using develop::edited;
using develop::MenuHarness;
using ostrel::Recipe;
using pelorin::AdjustmentGroup;
using pelorin::AdjustmentPicker;
using pelorin::PresetMenu;
using pelorin::PresetStore;

// Reads in binary mode so that two reads can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Separators are listed as "—", so one list comparison checks the order, the grouping and the
// absence of further items.
QStringList titles(const QMenu* menu) {
  QStringList result;
  for (const QAction* action : menu->actions()) {
    result << (action->isSeparator() ? QStringLiteral("—") : action->text());
  }
  return result;
}

// The starting state: the file does not exist yet, which is neither an error nor a reason to
// create it.
TEST(PresetMenuTest, WithoutPresetsTheMenuHoldsTheTwoCommandsOnly) {
  MenuHarness d;
  d.open();
  EXPECT_EQ(d.menu->text(), QStringLiteral("预设"));
  EXPECT_EQ(titles(d.menu->dropDown()), (QStringList{"选择性粘贴…", "存为预设…"}));
  EXPECT_FALSE(d.menu->selectivePasteAction()->isEnabled()); // nothing copied
  EXPECT_TRUE(d.menu->saveAction()->isEnabled());
  EXPECT_EQ(d.menu->removeMenu(), nullptr);
  EXPECT_TRUE(d.answers->requests.empty());
  // Opening the menu only reads, so the folder must still be without the file afterwards.
  EXPECT_FALSE(fs::exists(d.dir / "Presets.json"));

  // An untouched default recipe still counts as something copied; only an empty optional turns the
  // item off.
  d.menu->setClipboard(Recipe());
  EXPECT_TRUE(d.menu->selectivePasteAction()->isEnabled());
  d.menu->setClipboard(std::nullopt);
  d.menu->selectivePasteAction()->trigger(); // a disabled item does nothing
  EXPECT_EQ(d.menu->picker(), nullptr);
}

// The sheet works on a draft taken when it opens. The test changes the clipboard behind its back
// to prove that.
TEST(PresetMenuTest, SelectivePastePastesTheTickedPanelsOfTheRecipeCopiedWhenItOpened) {
  MenuHarness d;
  d.open();
  d.menu->setClipboard(edited());
  d.menu->selectivePasteAction()->trigger();
  AdjustmentPicker* sheet = d.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->isCreating());
  EXPECT_EQ(sheet->heading()->text(), QStringLiteral("选择性粘贴"));
  EXPECT_EQ(sheet->nameField(), nullptr);
  EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("应用到选区"));
  // Five of the seven panels start ticked. Crop and mask have to be chosen on purpose, as the two
  // checks below confirm.
  EXPECT_EQ(sheet->groups(),
            (std::set{AdjustmentGroup::light, AdjustmentGroup::color, AdjustmentGroup::curve,
                      AdjustmentGroup::mixer, AdjustmentGroup::detail}));
  EXPECT_FALSE(sheet->checkBox(AdjustmentGroup::crop)->isChecked());
  EXPECT_FALSE(sheet->checkBox(AdjustmentGroup::mask)->isChecked());
  EXPECT_EQ(sheet->width(), AdjustmentPicker::sheetWidth);

  // Unticking every panel disables the button, and Return with it.
  for (const AdjustmentGroup group : pelorin::allAdjustmentGroups) {
    sheet->checkBox(group)->setChecked(false);
  }
  EXPECT_FALSE(sheet->confirmButton()->isEnabled());
  support::key(sheet, Qt::Key_Return);
  EXPECT_TRUE(d.applied.empty());
  EXPECT_TRUE(sheet->isVisible());

  // One ticked panel is enough to enable the button again, and Return with it.
  sheet->checkBox(AdjustmentGroup::crop)->setChecked(true);
  d.menu->setClipboard(Recipe()); // copied again meanwhile: the sheet keeps its recipe
  support::key(sheet, Qt::Key_Return);
  ASSERT_EQ(d.applied.size(), 1u);
  // A paste hands over the whole copied recipe and, beside it, the groups to take from it. The
  // recipe is not cut down to the crop panel here, so the receiver has to respect the groups.
  EXPECT_EQ(d.applied[0].recipe, edited());
  EXPECT_EQ(d.applied[0].groups, std::set{AdjustmentGroup::crop});
  // The draft ends as soon as Return is handled, while the sheet widget goes only once its
  // deferred deletion has run. That is why settle() comes before the check on picker().
  EXPECT_FALSE(d.menu->draft());
  MenuHarness::settle();
  EXPECT_EQ(d.menu->picker(), nullptr);
}

// Cancelling must leave nothing behind: no draft, no file, and no name, tick or failure text in
// the next sheet.
TEST(PresetMenuTest, EscapeClosesTheSheetAndAnotherOpeningStartsAfresh) {
  MenuHarness d;
  d.open();
  d.menu->saveAction()->trigger();
  AdjustmentPicker* sheet = d.sheet();
  ASSERT_NE(sheet, nullptr);
  // The draft's id tells the two openings apart. Comparing sheet pointers would not do, because a
  // new widget may get the address of the deleted one.
  const ostrel::Uuid first = d.menu->draft()->id;
  support::type(sheet, QStringLiteral("Dusk"));
  sheet->checkBox(AdjustmentGroup::mask)->setChecked(true);
  support::key(sheet, Qt::Key_Escape);
  EXPECT_FALSE(d.menu->draft());
  MenuHarness::settle();
  EXPECT_FALSE(fs::exists(d.dir / "Presets.json"));

  d.menu->saveAction()->trigger();
  // The first sheet is gone after settle(), so the pointer has to be fetched again before it is
  // used.
  sheet = d.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(d.menu->draft()->id, first);
  EXPECT_EQ(sheet->nameField()->text(), QString());
  EXPECT_FALSE(sheet->checkBox(AdjustmentGroup::mask)->isChecked());
  EXPECT_EQ(sheet->failure(), QString());
}

// Walks one sheet through a missing name, a blank one, one that is taken and one that is accepted,
// without closing it in between.
TEST(PresetMenuTest, SavingRefusesAStoredNameInRedAndSavesTheNextOneLast) {
  MenuHarness d;
  // Written before open(), because the menu reads the file when it is shown. A preset saved later
  // would need a reload() to appear.
  PresetStore(d.dir / "Presets.json").save("Warm", edited(), {AdjustmentGroup::color});
  d.open();
  ASSERT_EQ(d.menu->presets().size(), 1u);

  d.menu->saveAction()->trigger();
  AdjustmentPicker* sheet = d.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isCreating());
  EXPECT_EQ(sheet->heading()->text(), QStringLiteral("存为预设"));
  EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("预设名称"));
  EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("保存"));
  EXPECT_FALSE(sheet->confirmButton()->isEnabled()); // no name yet
  support::type(sheet, QStringLiteral("   "));       // the name field has the focus
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("   "));
  EXPECT_FALSE(sheet->confirmButton()->isEnabled()); // blank
  sheet->nameField()->clear();

  // Taken before the refused attempt, so that the comparison below shows the file was not even
  // rewritten.
  const std::string before = contents(d.dir / "Presets.json");
  // Differs from the stored "Warm" in case and by a trailing space, and still counts as the same
  // name. The button is enabled all the same: a clash is found on confirming, not while typing.
  support::type(sheet, QStringLiteral("wARM "));
  ASSERT_TRUE(sheet->confirmButton()->isEnabled());
  support::key(sheet, Qt::Key_Return);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->failure(), QStringLiteral("预设名称已存在"));
  EXPECT_EQ(sheet->failureLabel()->palette().color(QPalette::WindowText), pelorin::Palette::red());
  // The refused text stays exactly as typed, trailing space included, so that it can be corrected.
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("wARM "));
  EXPECT_EQ(d.menu->presets().size(), 1u);
  EXPECT_EQ(contents(d.dir / "Presets.json"), before);

  // With the old text selected, typing replaces it; otherwise the new name would be added to the
  // refused one.
  sheet->nameField()->selectAll();
  support::type(sheet, QStringLiteral("Cool & Crisp"));
  support::key(sheet, Qt::Key_Return);
  EXPECT_FALSE(d.menu->draft());
  MenuHarness::settle();
  EXPECT_EQ(d.menu->picker(), nullptr);
  // The new preset comes last, in the menu and in the removal submenu, "&" shown as itself.
  EXPECT_EQ(titles(d.menu->dropDown()), (QStringList{"选择性粘贴…", "存为预设…", "—", "Warm",
                                                     "Cool && Crisp", "—", "删除预设"}));
  EXPECT_NE(d.removal(QStringLiteral("Cool && Crisp")), nullptr);
  // Loaded through a separate store, so this checks what reached the file and not what the menu
  // holds in memory. The name is stored with a single "&"; the doubling belongs to the menu title.
  const std::vector<pelorin::RecipePreset> stored = PresetStore(d.dir / "Presets.json").load();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].name, "Cool & Crisp");
  // Saved from the current recipe with the panels ticked at first: no crop, so no rotation.
  EXPECT_EQ(stored[1].recipe.exposure, 0.8);
  EXPECT_EQ(stored[1].recipe.rotation, 0);
}

// A preset needs neither sheet nor question: one trigger gives one call of the apply callback.
TEST(PresetMenuTest, ChoosingAPresetAppliesItAtOnce) {
  MenuHarness d;
  PresetStore store(d.dir / "Presets.json");
  store.save("Light", edited(), {AdjustmentGroup::light});
  store.save("Tab\tand\nbreak", edited(), {AdjustmentGroup::color, AdjustmentGroup::crop});
  d.open();
  // The tab and the line break in the stored name each appear as a space in the title, so the
  // action is looked up by that form.
  QAction* odd = d.preset(QStringLiteral("Tab and break"));
  ASSERT_NE(odd, nullptr);
  odd->trigger();
  ASSERT_EQ(d.applied.size(), 1u);
  EXPECT_EQ(d.applied[0].groups, (std::set{AdjustmentGroup::color, AdjustmentGroup::crop}));
  EXPECT_EQ(d.applied[0].recipe.warmth, 0.25);
  EXPECT_EQ(d.applied[0].recipe.rotation, 2);
  // edited() has an exposure of 0.8, but this preset was saved without the light panel. Its recipe
  // was cut down on saving, so exposure is back at 0 while warmth and rotation are kept.
  EXPECT_EQ(d.applied[0].recipe.exposure, 0);
  EXPECT_EQ(d.menu->picker(), nullptr);
  EXPECT_TRUE(d.answers->requests.empty());
}

// Covers both answers to the question, then the removal of the last preset, which takes the
// separators and the submenu with it.
TEST(PresetMenuTest, DeletingAsksFirstAndRemovesFromTheMenuAndTheFile) {
  MenuHarness d;
  PresetStore store(d.dir / "Presets.json");
  store.save("One", edited(), {AdjustmentGroup::light});
  store.save("Two", edited(), {AdjustmentGroup::light});
  d.open();
  const std::string before = contents(d.dir / "Presets.json");

  // The answer is an index into the request's buttons: 0 is the cancel button and 1 the
  // destructive one, in the order checked below.
  d.answers->answer = 0; // 取消
  d.removal(QStringLiteral("One"))->trigger();
  ASSERT_EQ(d.answers->requests.size(), 1u);
  // This refers into the recorded requests, so its checks come before the next removal records
  // another one.
  const pelorin::ConfirmationRequest& asked = d.answers->requests[0];
  EXPECT_EQ(asked.message, QStringLiteral("删除“One”？"));
  ASSERT_EQ(asked.buttons.size(), 2u);
  EXPECT_EQ(asked.buttons[0].title, QStringLiteral("取消"));
  EXPECT_EQ(asked.buttons[0].role, pelorin::ConfirmationButton::Role::cancel);
  EXPECT_EQ(asked.buttons[1].title, QStringLiteral("删除"));
  EXPECT_EQ(asked.buttons[1].role, pelorin::ConfirmationButton::Role::destructive);
  EXPECT_EQ(d.menu->presets().size(), 2u);
  EXPECT_EQ(contents(d.dir / "Presets.json"), before);

  d.answers->answer = 1; // 删除
  // The action is looked up by title each time and not kept, since the menu's items change with
  // the presets.
  d.removal(QStringLiteral("One"))->trigger();
  MenuHarness::settle();
  EXPECT_EQ(titles(d.menu->dropDown()),
            (QStringList{"选择性粘贴…", "存为预设…", "—", "Two", "—", "删除预设"}));
  ASSERT_EQ(store.load().size(), 1u);
  EXPECT_EQ(store.load()[0].name, "Two");

  d.removal(QStringLiteral("Two"))->trigger();
  MenuHarness::settle();
  EXPECT_EQ(titles(d.menu->dropDown()), (QStringList{"选择性粘贴…", "存为预设…"}));
  // Removing the last preset leaves a file with an empty list; the file itself is not deleted.
  EXPECT_EQ(contents(d.dir / "Presets.json"), "[]");
}

// Two kinds of bad file, each with its own detail text, met at three moments: removing, appearing
// and saving.
TEST(PresetMenuTest, AFileThatCannotBeLoadedOrUpdatedShowsTheAlert) {
  MenuHarness d;
  PresetStore store(d.dir / "Presets.json");
  store.save("One", edited(), {AdjustmentGroup::light});
  d.open();
  ASSERT_EQ(d.menu->presets().size(), 1u);

  // Damaged after the menu read it: the removal fails and the list stays.
  std::ofstream(d.dir / "Presets.json") << "[{]";
  d.answers->answer = 1;
  d.removal(QStringLiteral("One"))->trigger();
  // The first request is the question about deleting, answered with yes; the second is the alert
  // about the failed update.
  ASSERT_EQ(d.answers->requests.size(), 2u);
  EXPECT_EQ(d.answers->requests[1].message, QStringLiteral("无法更新预设"));
  EXPECT_EQ(d.answers->requests[1].details, QStringLiteral("预设文件已损坏"));
  ASSERT_EQ(d.answers->requests[1].buttons.size(), 1u);
  EXPECT_EQ(d.answers->requests[1].buttons[0].title, QStringLiteral("好"));
  EXPECT_EQ(d.menu->presets().size(), 1u);
  // The damaged file is left byte for byte as it was. Writing the remaining list over it would
  // destroy whatever could still be recovered.
  EXPECT_EQ(contents(d.dir / "Presets.json"), "[{]");

  // A menu that appears over the damaged file shows the alert at once and only its commands.
  MenuHarness fresh;
  // Unlike "[{]" this is well-formed JSON, and it is reported as an incompatible version instead
  // of damage. The temporary stream closes at the end of the statement, so the text is on disk
  // before open() reads it.
  std::ofstream(fresh.dir / "Presets.json")
      << R"([{"id":"6F1C3F0E-8C1A-4B53-9D57-2A4E0C1B9A77","name":"a","recipe":)" +
             ostrel::toJson(Recipe()) + R"(,"groups":[]}])";
  fresh.open();
  ASSERT_EQ(fresh.answers->requests.size(), 1u);
  EXPECT_EQ(fresh.answers->requests[0].message, QStringLiteral("无法更新预设"));
  EXPECT_EQ(fresh.answers->requests[0].details, QStringLiteral("预设版本不兼容"));
  EXPECT_EQ(titles(fresh.menu->dropDown()), (QStringList{"选择性粘贴…", "存为预设…"}));

  // Saving over it shows the failure inside the sheet instead.
  fresh.menu->saveAction()->trigger();
  AdjustmentPicker* sheet = fresh.sheet();
  ASSERT_NE(sheet, nullptr);
  support::type(sheet, QStringLiteral("New"));
  support::key(sheet, Qt::Key_Return);
  EXPECT_EQ(sheet->failure(), QStringLiteral("预设版本不兼容"));
  // Still the one alert from opening: the failed save added none.
  EXPECT_EQ(fresh.answers->requests.size(), 1u);
}

TEST(PresetMenuTest, LongNamesAreShortenedInTheMenuOnly) {
  // The braces matter: with QFont() this line would declare a function instead of a variable.
  const QFontMetrics metrics(QFont{});
  const std::string name(400, 'x');
  const QString title = pelorin::menuTitle(name, metrics, 320);
  // The limit is a width in pixels, not a number of characters, so the check holds whatever the
  // default font is.
  EXPECT_LE(metrics.horizontalAdvance(title), 320);
  // U+2026 is the ellipsis that marks the cut.
  EXPECT_TRUE(title.contains(QChar(0x2026)));
  // Qt reads a single "&" in a menu text as a mnemonic and puts text after a tab in the shortcut
  // column. The title therefore doubles the one and replaces the other with a space.
  EXPECT_EQ(pelorin::menuTitle("A&B\tC", metrics, 320), QStringLiteral("A&&B C"));
}

// The menu over a real workspace: a preset reaches every selected photo, and with an offline
// original among them the workspace's notice appears and nothing changes.
TEST(PresetMenuTest, APresetFromTheMenuReachesTheWorkspaceSelection) {
  harness::Harness h;
  std::vector<ostrel::Photo> photos = harness::jpegOriginals(h.dir.path(), 3);
  // Without its stamp the third photo is the offline one; the first two stay usable.
  photos[2].stamp.reset();
  h.catalog(photos);
  const std::unique_ptr<harness::TestWorkspace> workspace = h.started();
  MenuHarness d;
  // From here a chosen preset goes to the workspace's selection. The menu is declared after the
  // workspace and so is destroyed before it.
  d.menu->follow(*workspace);
  PresetStore(d.dir / "Presets.json").save("Bright", edited(), {AdjustmentGroup::light});
  d.open();

  // Only the first two: both change.
  ostrel::Selection two = workspace->selection();
  two.select(0, false, false);
  // The second call adds to the selection instead of replacing it, which gives the two photos in
  // the status text.
  two.select(1, true, false);
  workspace->setSelection(std::move(two));
  d.preset(QStringLiteral("Bright"))->trigger();
  harness::deliver();
  EXPECT_EQ(workspace->status(), QStringLiteral("已应用到 2 张"));
  EXPECT_EQ(workspace->photos()[0].recipe.exposure, 0.8);
  EXPECT_EQ(workspace->photos()[1].recipe.exposure, 0.8);
  EXPECT_EQ(d.menu->recipe().exposure, 0.8); // the menu follows the current photo

  ostrel::Selection all = workspace->selection();
  all.selectAll();
  workspace->setSelection(std::move(all));
  // An exposure of -1 differs from both 0.8 and 0, so a photo changed by mistake would show in the
  // checks below.
  Recipe darker;
  darker.exposure = -1;
  workspace->copyRecipe();
  harness::deliver();
  // Copying in the workspace also fills the clipboard of the menu that follows it.
  ASSERT_TRUE(d.menu->clipboard());
  d.menu->setApply([&](const Recipe& recipe, const std::set<AdjustmentGroup>& groups) {
    workspace->applyRecipe(recipe, groups);
  });
  PresetStore(d.dir / "Presets.json").save("Dark", darker, {AdjustmentGroup::light});
  // "Dark" was saved through another store while the menu was open, so the menu learns of it only
  // by reading the file again.
  d.menu->reload();
  d.preset(QStringLiteral("Dark"))->trigger();
  // Checked without a deliver() in between: the notice is already there when trigger() returns.
  ASSERT_TRUE(workspace->notice());
  EXPECT_EQ(workspace->notice()->title, QStringLiteral("选区中有离线原片"));
  // All or nothing: the first photo could have been changed, but keeps 0.8 because an offline one
  // is selected with it.
  EXPECT_EQ(workspace->photos()[0].recipe.exposure, 0.8);
  EXPECT_EQ(workspace->photos()[2].recipe.exposure, 0);
  // Comes last, while the workspace and its temporary folder still exist.
  workspace->store().drain();
}

} // namespace
