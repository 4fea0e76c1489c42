/*
 * Drives one adjustment row with real mouse and key events and checks what leaves it: recipe
 * writes through the binding and preview calls through a callback. The fixture's owner holds the
 * recipe the row reads and logs the writes, while the shared `previews` list logs the values shown
 * during typing and dragging. makeRow connects both to a fresh row. The row does not notice a
 * recipe changed directly in the owner, so such tests call refresh(). When typing is aborted, its
 * closing preview call arrives through the event loop, so those tests process events before they
 * look for it.
 */
#include "pelorin/develop/AdjustmentRow.hpp"

#include "pelorin/develop/AdjustmentField.hpp"
#include "pelorin/develop/AdjustmentSlider.hpp"
#include "pelorin/develop/AdjustmentTitle.hpp"
#include "pelorin/kit/Beep.hpp"
#include "support/WindowInput.hpp"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using ostrel::ColorMixer;
using ostrel::Recipe;
using pelorin::Adjustment;
using pelorin::AdjustmentRow;

// A call with a value shows that value under `id`; one with nullopt ends the preview of that id.
struct PreviewCall {
  ostrel::Uuid id;
  std::optional<double> value;
};

// The owner of the recipe a row edits: it records every write and may refuse them, as the
// workspace refuses edits while the photo's preview is not on screen.
struct Owner {
  Recipe recipe;
  std::vector<Recipe> writes;
  bool refusing = false;

  // Both functions capture `this`, so the owner must stay where it is for as long as a row uses
  // the binding.
  pelorin::Binding<Recipe> binding() {
    return {.get = [this] { return recipe; },
            .set =
                [this](const Recipe& edited) {
                  // Logged before the refusal is decided, so a test can count attempts that left
                  // the recipe as it was.
                  writes.push_back(edited);
                  if (!refusing) {
                    recipe = edited;
                  }
                }};
  }
};

// A row 300 pt wide: title 0–40, slider 46–230 (its track 172 pt wide), field 238–298 in its
// box 236–300, all on the middle line y = 12. The previews outlive the row, as an owner's do.
class AdjustmentRowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Silences the beep for the test; the sound that was installed before comes back in TearDown.
    previousBeep = pelorin::Beep::install([] {});
    // A widget below the row, which ends at y = 34, for moving the pointer off it.
    other = new QLineEdit(&window);
    other->setGeometry(10, 60, 100, 24);
    ASSERT_TRUE(window.open());
  }

  void TearDown() override { pelorin::Beep::install(previousBeep); }

  // Replaces the fixture's current row, if there is one; deleting a null pointer on the first call
  // does nothing.
  AdjustmentRow* makeRow(Adjustment parameter, ColorMixer::Band band = ColorMixer::Band::red) {
    delete row;
    row = new AdjustmentRow(parameter, band, &window);
    row->setGeometry(10, 10, 300, 24);
    row->setRecipe(owner.binding());
    // The callback holds its own reference to the list, not the fixture, so a closing call that
    // comes after the row is gone still has somewhere to go.
    row->setPreview([calls = previews](const ostrel::Uuid& id, std::optional<double> value) {
      calls->push_back({id, value});
    });
    // The window is already open, and Qt keeps a child added to a visible parent hidden until it
    // is shown.
    row->show();
    return row;
  }

  QPoint fieldCentre() const { return row->field()->rect().center(); }
  // A point in the slider's own coordinates: 0 is the track's left end, 1 its right end, and 0.5
  // lies 86 pt along the 172 pt track.
  QPoint trackAt(double fraction) const {
    const QRectF track = row->slider()->track();
    return {int(track.left() + fraction * track.width()), 12};
  }

  support::TestWindow window{{340, 100}};
  QLineEdit* other = nullptr;
  AdjustmentRow* row = nullptr;
  Owner owner;
  // Shared because members are destroyed in reverse order: this pointer goes before the window,
  // which still owns the row then.
  std::shared_ptr<std::vector<PreviewCall>> previews = std::make_shared<std::vector<PreviewCall>>();
  pelorin::Beep::Sound previousBeep;
};

TEST_F(AdjustmentRowTest, LaysOutTitleSliderAndFieldWithTheirTexts) {
  makeRow(Adjustment::exposure);
  EXPECT_EQ(row->title()->geometry(), QRect(0, 0, 40, 24));
  EXPECT_EQ(row->field()->size(), QSize(60, 18));
  // QRect::right() is the last column inside, one less than left + width. The field ends 2 pt
  // inside its box: 300 - 1 - 2 = 297.
  EXPECT_EQ(row->field()->geometry().right(), 300 - 1 - 2);
  EXPECT_EQ(row->slider()->geometry().left(), 46);
  // Back from the field's left edge at 238: 2 pt of box, a gap of 6, and 1 because right() is
  // inclusive, which gives 229.
  EXPECT_EQ(row->slider()->geometry().right(), row->field()->geometry().left() - 2 - 6 - 1);

  EXPECT_EQ(row->title()->text(), QStringLiteral("曝光"));
  EXPECT_EQ(row->title()->toolTip(), QStringLiteral("重置曝光"));
  EXPECT_EQ(row->title()->accessibleName(), QStringLiteral("重置曝光"));
  EXPECT_EQ(row->slider()->accessibleName(), QStringLiteral("曝光"));
  EXPECT_EQ(row->slider()->toolTip(), QStringLiteral("Shift/Alt 拖动精调，双击重置"));
  EXPECT_EQ(row->field()->accessibleName(), QStringLiteral("曝光数值"));
  EXPECT_EQ(row->field()->toolTip(), QStringLiteral("输入数值，↑ ↓ 微调，回车确认，Esc 取消"));
  EXPECT_EQ(row->field()->text(), QStringLiteral("0.00 EV"));
  EXPECT_EQ(row->title()->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(row->slider()->focusPolicy(), Qt::TabFocus);
}

TEST_F(AdjustmentRowTest, TitleResetsASetValueAndDoesNothingAtZero) {
  makeRow(Adjustment::exposure);
  EXPECT_TRUE(row->title()->isAtZero());
  support::click(row->title(), {20, 12});
  EXPECT_TRUE(owner.writes.empty());

  owner.recipe.exposure = 1.25;
  row->refresh();
  EXPECT_FALSE(row->title()->isAtZero());
  EXPECT_EQ(row->field()->text(), QStringLiteral("1.25 EV"));
  support::click(row->title(), {20, 12});
  ASSERT_EQ(owner.writes.size(), 1u);
  // Comparing with a default recipe shows that the reset leaves no trace in other fields either.
  EXPECT_EQ(owner.recipe, Recipe());
  EXPECT_TRUE(row->title()->isAtZero());
  EXPECT_EQ(row->field()->text(), QStringLiteral("0.00 EV"));
  EXPECT_EQ(window.focusWidget(), nullptr); // the click took no focus
}

TEST_F(AdjustmentRowTest, CommitsWriteTheRecipeOnlyWhenTheValueChanges) {
  makeRow(Adjustment::contrast);
  support::click(row->field(), fieldCentre());
  // Typing the value that is already there and confirming it must not reach the owner.
  support::type(row->field(), QStringLiteral("0"));
  support::key(row->field(), Qt::Key_Return);
  EXPECT_TRUE(owner.writes.empty());

  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("25"));
  support::key(row->field(), Qt::Key_Return);
  ASSERT_EQ(owner.writes.size(), 1u);
  // The field shows hundredths: 25 typed is 0.25 in the recipe.
  EXPECT_EQ(owner.recipe.contrast, 0.25);
  EXPECT_EQ(row->slider()->value(), 0.25);
  EXPECT_FALSE(row->title()->isAtZero());

  // A drag commits each step that moves the value, and nothing for a step that does not.
  const double knob = row->slider()->position(0.25);
  // Pressing on the knob itself keeps the value; a press elsewhere on the track would move it at
  // once.
  support::press(row->slider(), {int(knob), 12});
  support::move(row->slider(), {int(knob), 12});
  EXPECT_EQ(owner.writes.size(), 1u);
  const int half = int(row->slider()->track().width() / 2); // the whole range: +1
  // 86 pt is 1 in value, so from 0.25 the drag would reach 1.25; it stops at the limit of 1. The
  // release at the same point adds no write.
  support::move(row->slider(), {int(knob) + half, 12});
  support::release(row->slider(), {int(knob) + half, 12});
  ASSERT_EQ(owner.writes.size(), 2u);
  EXPECT_EQ(owner.recipe.contrast, 1);
  EXPECT_EQ(row->field()->text(), QStringLiteral("100"));
}

TEST_F(AdjustmentRowTest, PressingTheSliderCommitsTheTypingFirst) {
  makeRow(Adjustment::contrast);
  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("50"));
  support::press(row->slider(), trackAt(0));
  // Two writes in this order: the typed 50, then the left end of the track. The other way round,
  // the typing would overwrite the slider's value.
  ASSERT_EQ(owner.writes.size(), 2u);
  EXPECT_EQ(owner.writes[0].contrast, 0.5);
  EXPECT_EQ(owner.writes[1].contrast, -1);
  EXPECT_EQ(window.focusWidget(), nullptr);
  support::release(row->slider(), trackAt(0));
  ASSERT_FALSE(previews->empty());
  EXPECT_EQ(previews->back().value, std::nullopt);
}

TEST_F(AdjustmentRowTest, AValueChangedUnderTheTypingAbortsItAndEndsThePreviewLater) {
  makeRow(Adjustment::exposure);
  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("2"));
  ASSERT_EQ(previews->size(), 1u);
  EXPECT_EQ(previews->front().value, 2);

  owner.recipe.exposure = -1; // an undo, say
  row->refresh();
  // The typing is aborted within refresh(), but the end of its preview is only queued, so the
  // count stays at 1 until events are processed.
  EXPECT_EQ(previews->size(), 1u);
  EXPECT_FALSE(row->field()->isEditing());
  EXPECT_EQ(row->field()->text(), QStringLiteral("-1.00 EV"));
  QCoreApplication::processEvents();
  ASSERT_EQ(previews->size(), 2u);
  // The end carries the id of the preview it closes, so that it cannot close one begun since.
  EXPECT_EQ((*previews)[1].id, (*previews)[0].id);
  EXPECT_EQ((*previews)[1].value, std::nullopt);
  EXPECT_TRUE(owner.writes.empty());

  // A refresh with the value unchanged leaves the typing alone.
  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("3"));
  row->refresh();
  EXPECT_TRUE(row->field()->isEditing());
  EXPECT_EQ(row->field()->text(), QStringLiteral("3"));
}

TEST_F(AdjustmentRowTest, ARefusedEditShowsTheOwnersValueAgain) {
  makeRow(Adjustment::contrast);
  owner.refusing = true;
  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("40"));
  // The arrow key commits without Return. The owner logs the write but keeps its recipe, and the
  // row goes back to 0.
  support::key(row->field(), Qt::Key_Up);
  EXPECT_EQ(owner.writes.size(), 1u);
  EXPECT_FALSE(row->field()->isEditing());
  EXPECT_EQ(row->field()->text(), QStringLiteral("0"));

  support::press(row->slider(), trackAt(1));
  support::release(row->slider(), trackAt(1));
  EXPECT_EQ(owner.writes.size(), 2u);
  EXPECT_EQ(row->slider()->value(), 0);
}

TEST_F(AdjustmentRowTest, TheSliderShowsTheOwnersProposalWhileThereIsOne) {
  makeRow(Adjustment::shadows);
  owner.recipe.shadows = 0.2;
  row->refresh();
  row->setProposed(-0.4);
  EXPECT_EQ(row->slider()->value(), -0.4);
  // The proposal moves only the slider; the field stays with the recipe, 0.2 shown as 20.
  EXPECT_EQ(row->field()->text(), QStringLiteral("20"));
  row->setProposed(std::nullopt);
  EXPECT_EQ(row->slider()->value(), 0.2);
}

// The band given to makeRow selects the mixer entry: -30 typed lands as -0.3 in blue, and red
// stays at 0.
TEST_F(AdjustmentRowTest, MixerRowsEditTheirBand) {
  makeRow(Adjustment::hue, ColorMixer::Band::blue);
  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("-30"));
  support::key(row->field(), Qt::Key_Return);
  ASSERT_TRUE(owner.recipe.storedEffects().has_value());
  EXPECT_EQ(owner.recipe.adjustments().mixer.mix(ColorMixer::Band::blue).hue, -0.3);
  EXPECT_EQ(owner.recipe.adjustments().mixer.mix(ColorMixer::Band::red).hue, 0);

  // Back to 0, the recipe is the unedited one again.
  support::doubleClick(row->slider(), {int(row->slider()->position(-0.3)), 12});
  EXPECT_EQ(owner.recipe, Recipe());
}

TEST_F(AdjustmentRowTest, DisablingOrRemovingTheRowWhileTypingCommitsNothing) {
  makeRow(Adjustment::contrast);
  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("30"));
  row->setEnabled(false);
  EXPECT_FALSE(row->field()->isEditing());
  EXPECT_EQ(row->field()->text(), QStringLiteral("0"));
  QCoreApplication::processEvents();
  // One preview for each of the two characters typed, then the end.
  ASSERT_EQ(previews->size(), 3u);
  EXPECT_EQ(previews->back().id, previews->front().id);
  EXPECT_EQ(previews->back().value, std::nullopt);

  row->setEnabled(true);
  support::click(row->field(), fieldCentre());
  support::type(row->field(), QStringLiteral("60"));
  ASSERT_EQ(previews->size(), 5u);
  // Removed in the middle of typing. The pointer is cleared because makeRow would delete it again.
  delete row;
  row = nullptr;
  QCoreApplication::processEvents();
  ASSERT_EQ(previews->size(), 6u);
  // Calls 0 to 2 belong to the first typing, so index 3 is the first preview of the second one,
  // and the last call must end that id.
  EXPECT_EQ(previews->back().id, (*previews)[3].id);
  EXPECT_EQ(previews->back().value, std::nullopt);
  EXPECT_TRUE(owner.writes.empty());
}

TEST_F(AdjustmentRowTest, HoveringTheRowMakesTheSliderActive) {
  makeRow(Adjustment::contrast);
  EXPECT_FALSE(row->isHovering());
  // The pointer is over the title, not the slider, yet the slider counts as hovered: the hover
  // belongs to the whole row.
  support::move(row->title(), {20, 12});
  EXPECT_TRUE(row->isHovering());
  EXPECT_TRUE(row->slider()->isHovering());
  support::move(other, {20, 12});
  EXPECT_FALSE(row->isHovering());
  EXPECT_FALSE(row->slider()->isHovering());
}

} // namespace
