/*
 * Drives the inspector's value field with simulated clicks, keys and input method events and
 * checks the callbacks it makes. Acceptable typing is previewed under the id of one entry. Enter,
 * Tab, the arrow keys or a click elsewhere commit the value read from the text, while Escape,
 * disabling or invalidating the field drop it; either way a preview without a value ends the
 * entry. The recorded calls pile up during a test, so indexes into them follow the order of the
 * steps, and some tests clear the commits in between.
 */
#include "pelorin/develop/InspectorValueField.hpp"

#include "pelorin/kit/Beep.hpp"
#include "support/WindowInput.hpp"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using pelorin::Adjustment;
using pelorin::InspectorValueField;

// One recorded preview call. The id ties the calls of one entry together; nullopt means there is
// nothing to preview, because the text is unacceptable or the entry has ended.
struct PreviewCall {
  ostrel::Uuid id;
  std::optional<double> value;
};

// A field in an active window beside another text field, with its commits, previews and alert
// sounds recorded.
class InspectorValueFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousBeep = pelorin::Beep::install([this] { ++beeps; });
    field = new InspectorValueField(&window);
    field->setGeometry(10, 10, 60, 18);
    other = new QLineEdit(&window);
    other->setGeometry(10, 60, 100, 24);
    field->setCommit([this](double value) { commits.push_back(value); });
    field->setPreview([this](const ostrel::Uuid& id, std::optional<double> value) {
      previews.push_back({id, value});
    });
    ASSERT_TRUE(window.open());
  }

  // The installed sound captures this fixture and would outlive it, so the one that install
  // returned in SetUp is put back.
  void TearDown() override { pelorin::Beep::install(previousBeep); }

  // The parameter is set before the text is written because it decides the format: 0.25 shows as
  // 25 for contrast, while 1 shows as 1.00 EV for exposure.
  void show(Adjustment parameter, double value) {
    field->setParameter(parameter);
    field->setLastValue(value);
    field->showLastValue();
  }

  // Starts editing the way a user does: a click into the field.
  void clickIn() { support::click(field, {30, 9}); }

  support::TestWindow window;
  InspectorValueField* field = nullptr;
  QLineEdit* other = nullptr;
  pelorin::Beep::Sound previousBeep;
  int beeps = 0;
  std::vector<double> commits;
  std::vector<PreviewCall> previews;
};

TEST_F(InspectorValueFieldTest, ClickSelectsAllAndTypingPreviewsUnderOneEntryUntilUpCommits) {
  show(Adjustment::contrast, 0);
  EXPECT_EQ(field->text(), QStringLiteral("0"));
  clickIn();
  ASSERT_TRUE(field->isEditing());
  EXPECT_EQ(field->selectedText(), QStringLiteral("0"));

  // The click selected the 0, so the first key replaces it: the text reads 1, then 12, previewed
  // as 0.01 and 0.12.
  support::type(field, QStringLiteral("12"));
  ASSERT_EQ(previews.size(), 2u);
  const ostrel::Uuid first = previews[0].id;
  EXPECT_EQ(previews[0].value, 0.01);
  EXPECT_EQ(previews[1].id, first);
  EXPECT_EQ(previews[1].value, 0.12);
  EXPECT_TRUE(commits.empty());

  // Up steps from the typed 12, not from the last value 0: 0.12 + 0.01 = 0.13. The commit closes
  // the entry, so its preview ends under the same id, yet the field keeps the focus.
  support::key(field, Qt::Key_Up);
  EXPECT_EQ(commits, std::vector<double>{0.13});
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_EQ(previews[2].id, first);
  EXPECT_EQ(previews[2].value, std::nullopt);
  EXPECT_EQ(field->text(), QStringLiteral("13"));
  EXPECT_EQ(field->selectedText(), QStringLiteral("13"));
  EXPECT_TRUE(field->isEditing());
  EXPECT_EQ(field->entry(), std::nullopt);

  // The stepped 13 is still selected, so 2 replaces it and gives 0.02. It also starts a new entry,
  // hence the new id.
  support::type(field, QStringLiteral("2"));
  ASSERT_EQ(previews.size(), 4u);
  EXPECT_NE(previews[3].id, first);
  EXPECT_EQ(previews[3].value, 0.02);
}

TEST_F(InspectorValueFieldTest, UnacceptableTextPreviewsNothingAndIsRefusedWithTheAlert) {
  show(Adjustment::contrast, 0.2);
  clickIn();
  support::type(field, QStringLiteral("-"));
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].value, std::nullopt);

  // Enter, Tab and Up all refuse it; the typing goes on with everything selected.
  for (const Qt::Key refused : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Up}) {
    // Clearing the selection first makes the check below prove that the refused key selected the
    // text again.
    field->deselect();
    support::key(field, refused);
    EXPECT_TRUE(field->hasFocus()) << refused;
    EXPECT_TRUE(field->isEditing()) << refused;
    EXPECT_EQ(field->selectedText(), QStringLiteral("-")) << refused;
  }
  EXPECT_EQ(beeps, 4);
  EXPECT_TRUE(commits.empty());
  EXPECT_EQ(previews.size(), 1u);
}

TEST_F(InspectorValueFieldTest, EscapeDropsTheTypingAndLeavesTheField) {
  show(Adjustment::contrast, 0.25);
  clickIn();
  support::type(field, QStringLiteral("7"));
  ASSERT_EQ(previews.size(), 1u);
  support::key(field, Qt::Key_Escape);
  EXPECT_EQ(field->text(), QStringLiteral("25"));
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[1].id, previews[0].id);
  EXPECT_EQ(previews[1].value, std::nullopt);
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(window.focusWidget(), nullptr);
  EXPECT_TRUE(commits.empty());
  EXPECT_EQ(beeps, 0);
}

// The plain step for exposure is 0.1, so from 1.00 EV Up gives 1.1, with Shift 1 + 1 = 2 and with
// Alt 1 + 0.01 = 1.01. Alt wins when both are held. With Control or Meta the key does not step at
// all.
TEST_F(InspectorValueFieldTest, UpAndDownStepWithShiftTenTimesAndAltATenth) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<double> committed;
  };
  const Case cases[] = {
      {Qt::Key_Up, {}, 1.1},
      {Qt::Key_Up, Qt::ShiftModifier, 2},
      {Qt::Key_Up, Qt::AltModifier, 1.01},
      {Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier, 1.01},
      {Qt::Key_Down, Qt::ShiftModifier, 0},
      {Qt::Key_Up, Qt::ControlModifier, std::nullopt},
      {Qt::Key_Down, Qt::MetaModifier, std::nullopt},
  };
  for (const Case& step : cases) {
    commits.clear();
    show(Adjustment::exposure, 1);
    clickIn();
    ASSERT_EQ(field->text(), QStringLiteral("1.00 EV"));
    support::key(field, step.key, step.modifiers);
    if (step.committed) {
      EXPECT_EQ(commits, std::vector<double>{*step.committed}) << int(step.modifiers);
    } else {
      EXPECT_TRUE(commits.empty()) << int(step.modifiers);
      EXPECT_EQ(field->text(), QStringLiteral("1.00 EV"));
    }
    EXPECT_TRUE(field->isEditing());
    // A step leaves the field in editing, so Escape ends it before the next case shows its value
    // and clicks in afresh.
    support::key(field, Qt::Key_Escape);
  }
}

TEST_F(InspectorValueFieldTest, EnterAndTabCommitTheTypedValue) {
  show(Adjustment::exposure, 0);
  clickIn();
  support::type(field, QStringLiteral("1.5 ev"));
  support::key(field, Qt::Key_Return);
  EXPECT_EQ(commits, std::vector<double>{1.5});
  EXPECT_EQ(field->lastValue(), 1.5);
  EXPECT_EQ(field->text(), QStringLiteral("1.50 EV"));
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(window.focusWidget(), nullptr);

  commits.clear();
  clickIn();
  support::type(field, QStringLiteral("-2"));
  support::key(field, Qt::Key_Tab);
  EXPECT_EQ(commits, std::vector<double>{-2});
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(field->text(), QStringLiteral("-2.00 EV"));
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.back().value, std::nullopt);
  EXPECT_EQ(field->entry(), std::nullopt);
}

TEST_F(InspectorValueFieldTest, LeavingTheFieldCommitsAndDropsUnacceptableTextSilently) {
  show(Adjustment::vignette, 0);
  clickIn();
  support::type(field, QStringLiteral("40"));
  support::click(other, {20, 12});
  EXPECT_EQ(commits, std::vector<double>{0.4});
  EXPECT_EQ(field->text(), QStringLiteral("40%"));

  commits.clear();
  clickIn();
  // Unlike a refused Enter, leaving with unacceptable text makes no sound and cannot hold the
  // focus; the field goes back to the last value, 40%.
  support::type(field, QStringLiteral("4e1"));
  support::click(other, {20, 12});
  EXPECT_TRUE(commits.empty());
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(field->text(), QStringLiteral("40%"));
  EXPECT_EQ(field->entry(), std::nullopt);

  // The same value again commits nothing.
  clickIn();
  support::type(field, QStringLiteral("40"));
  support::click(other, {20, 12});
  EXPECT_TRUE(commits.empty());
}

TEST_F(InspectorValueFieldTest, AnotherWindowOrAMenuDoesNotEndTheTyping) {
  show(Adjustment::contrast, 0);
  clickIn();
  support::type(field, QStringLiteral("3"));
  // The events are sent straight to the field because the reason they carry is what matters: a
  // focus loss through a click elsewhere would commit the 3.
  QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(field, &deactivated);
  QFocusEvent menu(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(field, &menu);
  EXPECT_TRUE(field->isEditing());
  EXPECT_TRUE(commits.empty());
  EXPECT_EQ(field->text(), QStringLiteral("3"));
}

TEST_F(InspectorValueFieldTest, InvalidatingTheEntryAbandonsTheTypingAndEndsThePreviewLater) {
  show(Adjustment::contrast, 0);
  clickIn();
  support::type(field, QStringLiteral("30"));
  ASSERT_EQ(previews.size(), 2u);
  // Editing and focus end within this call, but the call that ends the preview waits for the event
  // loop, so the count stays at 2 until processEvents runs.
  field->invalidateEntry();
  EXPECT_EQ(previews.size(), 2u); // not inside the caller's update
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(window.focusWidget(), nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_EQ(previews[2].id, previews[0].id);
  EXPECT_EQ(previews[2].value, std::nullopt);
  EXPECT_TRUE(commits.empty());
}

TEST_F(InspectorValueFieldTest, DisablingTheFieldWhileTypingCommitsNothing) {
  show(Adjustment::contrast, 0);
  clickIn();
  support::type(field, QStringLiteral("30"));
  // Qt takes the focus from a widget that gets disabled, and losing the focus normally commits.
  // Here the typed 30 has to be dropped instead and the text put back to 0.
  field->setEnabled(false);
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(field->text(), QStringLiteral("0"));
  QCoreApplication::processEvents();
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_EQ(previews[2].value, std::nullopt);
  EXPECT_TRUE(commits.empty());
}

TEST_F(InspectorValueFieldTest, InputMethodCompositionIsNotPreviewedOrCommittedUntilItEnds) {
  show(Adjustment::contrast, 0);
  clickIn();
  QInputMethodEvent composing(QStringLiteral("１"), {});
  QCoreApplication::sendEvent(field, &composing);
  EXPECT_TRUE(field->isComposing());
  // Part of the text is committed while the composition goes on.
  QInputMethodEvent partly(QStringLiteral("２"), {});
  // This event commits the first digit and keeps the second as preedit text, so text() holds one
  // digit while the composition is still open.
  partly.setCommitString(QStringLiteral("１"));
  QCoreApplication::sendEvent(field, &partly);
  EXPECT_TRUE(field->isComposing());
  EXPECT_EQ(field->text(), QStringLiteral("１"));
  EXPECT_TRUE(previews.empty());
  // While composing, the keys belong to the input method.
  support::key(field, Qt::Key_Return);
  support::key(field, Qt::Key_Up);
  EXPECT_TRUE(commits.empty());
  EXPECT_EQ(beeps, 0);

  // An event without preedit text closes the composition. The field now holds both digits, and the
  // single preview covers them together as 0.12.
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("２"));
  QCoreApplication::sendEvent(field, &committed);
  EXPECT_FALSE(field->isComposing());
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].value, 0.12); // full-width digits read as ASCII
  support::key(field, Qt::Key_Return);
  EXPECT_EQ(commits, std::vector<double>{0.12});
}

} // namespace
