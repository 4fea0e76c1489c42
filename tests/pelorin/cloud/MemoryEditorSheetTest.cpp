// The memory editor on screen against the stand-in, with real keys and clicks: what it opens
// with, when "保存" may be pressed and what Return does, what goes over the wire (the journal
// judges) and what the stand-in then holds, a failure kept in the sheet and cleared by the next
// save, a save held in flight that nothing closes, the order of closing and `saved`, and a
// session ended before the save.
#include "pelorin/cloud/MemoryEditorSheet.hpp"

#include "MemorySheetHarness.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "support/WindowInput.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>

namespace {

using pelorin::MemoryEditorSheet;
using support::waitUntil;
using ::testing::HasSubstr;
using ::testing::Not;

class MemoryEditorSheetTest : public memorysheets::MemorySheetTest {
public:
  std::unique_ptr<MemoryEditorSheet> open(const std::string& memory,
                                          std::optional<std::string> photoId = std::nullopt) {
    auto sheet = std::make_unique<MemoryEditorSheet>(
        pelorin::CloudActions::forSignedIn(account()), card(memory), std::move(photoId), [this] {
          // The sheet is off the screen by the time its presenter hears of the save.
          savedWhileShown_.push_back(sheet_ && sheet_->isVisible());
        });
    // Set after construction, since the callback given to the constructor looks the sheet up
    // through this member when it runs. The pointer does not own the sheet.
    sheet_ = sheet.get();
    present(*sheet);
    return sheet;
  }

  static bool idle(const MemoryEditorSheet& sheet) {
    return waitUntil([&] { return !sheet.operation().busy(); });
  }

  // Clicks the switch on its box.
  static void toggle(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }

  std::size_t patches() const { return sent("PATCH").size(); }

  MemoryEditorSheet* sheet_ = nullptr;
  // Gets one entry for each call of `saved`, so its size counts the calls and each value tells
  // whether the sheet was still visible then.
  std::vector<bool> savedWhileShown_;
};

TEST_F(MemoryEditorSheetTest, OpensWithTheCardsTextsAndSendsAnEmptyDescription) {
  signedIn();
  auto sheet = open("trip");
  EXPECT_EQ(sheet->width(), MemoryEditorSheet::sheetWidth);
  EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("旧标题"));
  EXPECT_EQ(sheet->descriptionField()->text(), QString());
  EXPECT_EQ(sheet->descriptionField()->shownLines(), 3);
  // Opened without a photo: no cover switch.
  EXPECT_EQ(sheet->coverSwitch(), nullptr);
  EXPECT_TRUE(sheet->saveButton()->isEnabled());

  // Return in the title saves, even with nothing changed.
  support::key(sheet->titleField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return patches() == 1; }));
  const auto body = sent("PATCH").front().body;
  EXPECT_THAT(body, HasSubstr(R"("description":"")"));
  // Without a photo the field is left out of the body altogether, so the save says nothing about
  // the cover.
  EXPECT_THAT(body, Not(HasSubstr("coverPhotoId")));
  // The request can be in the journal before its answer has reached the sheet, so the callback is
  // waited for separately.
  ASSERT_TRUE(waitUntil([&] { return savedWhileShown_.size() == 1; }));
  EXPECT_FALSE(savedWhileShown_.front());
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(MemoryEditorSheetTest, ABlankTitleKeepsSaveDisabledAndReturnInert) {
  signedIn();
  auto sheet = open("trip");
  // Blank covers more than ASCII spaces: the ideographic space U+3000 and bare line breaks count
  // too, as does no text at all.
  for (const QString& title :
       {QStringLiteral("   "), QStringLiteral("\u3000"), QStringLiteral("\n\n"), QString()}) {
    SCOPED_TRACE(title.toStdString());
    sheet->titleField()->setText(title);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Return saves from both fields, so both are tried: a disabled button alone would not prove
    // that the keys are inert.
    sheet->titleField()->setFocus();
    support::key(sheet->titleField(), Qt::Key_Return);
    sheet->descriptionField()->setFocus();
    support::key(sheet->descriptionField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->operation().busy());
    EXPECT_TRUE(sheet->isVisible());
  }
  EXPECT_EQ(patches(), 0u);
}

TEST_F(MemoryEditorSheetTest, TheTitleIsStoredTrimmedTheDescriptionAsTypedAndTheCoverSwitched) {
  signedIn();
  auto sheet = open("trip", photo_["m2"]);
  ASSERT_NE(sheet->coverSwitch(), nullptr);
  EXPECT_FALSE(sheet->coverSwitch()->isChecked());
  // The old title is selected so that the typing replaces it. The description starts empty and
  // needs no such step.
  sheet->titleField()->selectAll();
  support::type(sheet->titleField(), QStringLiteral("  春游  "));
  sheet->descriptionField()->setFocus();
  support::type(sheet->descriptionField(), QStringLiteral(" 海边"));
  // Shift+Return breaks the line; Return alone saves.
  support::key(sheet->descriptionField(), Qt::Key_Return, Qt::ShiftModifier);
  support::type(sheet->descriptionField(), QStringLiteral("  再见 "));
  EXPECT_EQ(sheet->descriptionField()->text(), QStringLiteral(" 海边\n  再见 "));
  EXPECT_EQ(patches(), 0u);
  toggle(sheet->coverSwitch());
  EXPECT_TRUE(sheet->coverSwitch()->isChecked());
  support::key(sheet->descriptionField(), Qt::Key_Return);
  // Waits for the callback and not for the PATCH, because the store is read next and the save has
  // to be through by then.
  ASSERT_TRUE(waitUntil([&] { return savedWhileShown_.size() == 1; }));
  const auto memory = stored("trip");
  EXPECT_EQ(memory.title, "春游");
  // The title lost its outer spaces, but the description keeps them at both ends and around its
  // line break.
  EXPECT_EQ(memory.description, " 海边\n  再见 ");
  EXPECT_EQ(memory.coverPhotoId, photo_["m2"]);
}

TEST_F(MemoryEditorSheetTest, TheDescriptionGrowsToSixLinesThenScrolls) {
  signedIn();
  auto sheet = open("trip");
  // The empty description already takes three lines, so this is the sheet's smallest height here,
  // and clearing the text must bring it back.
  const int threeLines = sheet->height();
  sheet->descriptionField()->setPlainText(QStringLiteral("一\n二\n三\n四\n五"));
  EXPECT_EQ(sheet->descriptionField()->shownLines(), 5);
  EXPECT_GT(sheet->height(), threeLines);
  sheet->descriptionField()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
  // Nine lines are cut to six on show. With the five lines above and the empty field's three, this
  // gives a range of 3 to 6.
  EXPECT_EQ(sheet->descriptionField()->shownLines(), 6);
  sheet->descriptionField()->clear();
  EXPECT_EQ(sheet->height(), threeLines);
}

TEST_F(MemoryEditorSheetTest, AFailureStaysUntilTheNextSaveAndNothingClosesASaveInFlight) {
  signedIn();
  // A cover the memory does not hold: the stand-in's own words.
  auto outside = open("trip", photo_["loose"]);
  outside->titleField()->setText(QStringLiteral("新标题"));
  outside->descriptionField()->setPlainText(QStringLiteral("说明"));
  toggle(outside->coverSwitch());
  QTest::mouseClick(outside->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(idle(*outside));
  EXPECT_EQ(outside->operation().message(), QStringLiteral("封面照片不在回忆中"));
  EXPECT_EQ(outside->statusBar()->shownText(), QStringLiteral("封面照片不在回忆中"));
  EXPECT_TRUE(outside->isVisible());
  EXPECT_EQ(outside->titleField()->text(), QStringLiteral("新标题"));
  EXPECT_EQ(outside->descriptionField()->text(), QStringLiteral("说明"));
  // The refused save changed nothing in the store, not even the title, which was sent along with
  // the cover.
  EXPECT_EQ(stored("trip").title, "旧标题");

  // The next save clears the message before its answer, and while it is held nothing closes
  // the sheet.
  const auto rule = hold("PATCH", "/api/memories/trip");
  // Switches the cover off again. The photo is still outside the memory, so a save that asked for
  // it would be refused once more.
  toggle(outside->coverSwitch());
  QTest::mouseClick(outside->saveButton(), Qt::LeftButton);
  // The answer to this save is held back, so the message can have been cleared only by the start
  // of the save.
  EXPECT_FALSE(outside->operation().message());
  ASSERT_TRUE(isHeld(rule));
  EXPECT_TRUE(outside->statusBar()->shownText().isEmpty());
  for (QWidget* control : std::initializer_list<QWidget*>{
           outside->titleField(), outside->descriptionField(), outside->coverSwitch(),
           outside->cancelButton(), outside->saveButton()}) {
    EXPECT_FALSE(control->isEnabled());
  }
  // Escape, the Cancel button, reject() and close() are separate ways out of a dialog, so each one
  // is tried while the save is held.
  support::key(outside.get(), Qt::Key_Escape);
  outside->cancelButton()->click();
  outside->reject();
  outside->close();
  EXPECT_TRUE(outside->isVisible());
  standin().hostile().release(rule, 1);
  // Once the answer is let through, the sheet closes by itself, with no further key or click.
  ASSERT_TRUE(waitUntil([&] { return !outside->isVisible(); }));
  EXPECT_EQ(stored("trip").title, "新标题");
  // With the switch off, the save went through and the memory has its own cover, not the photo the
  // sheet was opened with.
  EXPECT_EQ(stored("trip").coverPhotoId, photo_["m1"]);
}

TEST_F(MemoryEditorSheetTest, ASaveAfterTheUserChangedSendsAndShowsNothing) {
  signedIn();
  auto sheet = open("trip");
  // The session ends after the sheet has been built, so the sheet still holds the actions of a
  // user who is no longer signed in.
  fixtures::await(account().clearSession(false));
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(idle(*sheet));
  EXPECT_EQ(patches(), 0u);
  EXPECT_FALSE(sheet->operation().message());
  // The sheet stays open and `saved` is not called: the save ends without an error, but does not
  // count as done.
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(savedWhileShown_.empty());
}

TEST_F(MemoryEditorSheetTest, CancelClosesWithoutSending) {
  signedIn();
  auto sheet = open("club");
  // This memory has a description, which shows that the field is filled from the card; "trip" has
  // none.
  EXPECT_EQ(sheet->descriptionField()->text(), QStringLiteral("说明"));
  support::key(sheet->titleField(), Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(patches(), 0u);
  EXPECT_TRUE(savedWhileShown_.empty());
}

} // namespace
