// The library's key decision as a pure function: every rule of the situation, the crop mode and
// the library mode, by tables of presses and situations.

#include "pelorin/library/KeyDecision.hpp"

#include <QKeyEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pelorin::decideKey;
using pelorin::KeyCommand;
using pelorin::KeyDecision;
using pelorin::KeySituation;
using pelorin::PelorinLabel;

// One key press as a table row writes it; only the key is required. A row gives a text just when
// the keyboard would report something other than the plain character, such as "Z" under Caps Lock.
// For printable keys eventOf fills in a text that was left empty.
struct Press {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = {};
  bool repeat = false;
  QString text = {};
};

QKeyEvent eventOf(const Press& press) {
  QString text = press.text;
  // Qt's codes for printable keys equal their ASCII codes, and those of letters are the capitals:
  // Key_P is 0x50, which becomes "P" and then "p", the text of an unshifted press. The modifiers
  // are not looked at, so Shift+X carries "x" too. Escape, Tab, Return and the arrows lie above
  // the range and keep an empty text.
  if (text.isEmpty() && press.key >= Qt::Key_Space && press.key <= Qt::Key_AsciiTilde) {
    text = QString(QChar(char16_t(press.key))).toLower();
  }
  return QKeyEvent(QEvent::KeyPress, press.key, press.modifiers, text, press.repeat);
}

// The event goes straight to decideKey as a const local. No widget or event loop takes part, so
// the result rests on the press and the situation alone.
KeyDecision decide(const Press& press, const KeySituation& situation) {
  const QKeyEvent event = eventOf(press);
  return decideKey(event, situation);
}

// A loaded library in the grid, the 3rd of 10 photos focused.
KeySituation grid() {
  KeySituation situation;
  // Positions count from 0, so 2 is the third photo; in a crop, Right leads from it to 3 and Left
  // to 1. Fields not set here keep their defaults, and the tests build their situations by
  // changing a copy.
  situation.position = 2;
  situation.visibleCount = 10;
  return situation;
}

// The same photo open in develop. canEditCurrent is set as well because R needs it to begin a
// crop: a copy with it off expects R to pass.
KeySituation developing() {
  KeySituation situation = grid();
  situation.developing = true;
  situation.canEditCurrent = true;
  return situation;
}

KeySituation cropping() {
  KeySituation situation = developing();
  situation.cropping = true;
  // An open crop leaves canAct off, yet Return, R, x and O are still expected to act. The crop's
  // keys must therefore not sit behind the canAct gate that stops undo.
  situation.canAct = false;
  return situation;
}

// The decision expected when the key is taken. The remaining fields keep their defaults, so a test
// that expects extending, advance or a target sets it on the result. With KeyCommand::none it
// stands for a swallowed key: no command runs, but the key is not passed on either.
KeyDecision consumed(KeyCommand command, int amount = 0) {
  KeyDecision decision;
  decision.consumed = true;
  decision.command = command;
  decision.amount = amount;
  return decision;
}

// The default decision, expected where the key is left to whoever comes next. The consumed flag
// sets it apart from consumed(KeyCommand::none), and the table of held keys depends on that
// difference.
const KeyDecision passed{};

// One row of a table. The name serves only to identify the row in a failure message.
struct Case {
  std::string name;
  Press press;
  KeySituation situation;
  KeyDecision expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const KeyDecision decision = decide(each.press, each.situation);
    // Comparing field by field makes a failure name the field, and EXPECT lets the rest of the
    // table run. label and target are not compared here, so the tests of the label keys and the
    // crop steps check them on their own.
    EXPECT_EQ(decision.consumed, each.expected.consumed);
    EXPECT_EQ(decision.command, each.expected.command);
    EXPECT_EQ(decision.amount, each.expected.amount);
    EXPECT_EQ(decision.extending, each.expected.extending);
    EXPECT_EQ(decision.advance, each.expected.advance);
  }
}

// Most situations here close a gate in front of the shortcuts, and the rows show which keys still
// get through.
TEST(KeyDecisionTest, TheSituationPassesKeysOn) {
  KeySituation search = grid();
  search.controlFocused = true;
  KeySituation searchDuringBand = search;
  // The copy is taken after controlFocused is set, so both flags hold. Escape alone would pass in
  // the search field, but a running band is cancelled first.
  searchDuringBand.marqueeActive = true;
  KeySituation popover = grid();
  popover.showingFilters = true;
  KeySituation dialog = grid();
  dialog.windowOwnsKeys = false;
  KeySituation sheet = grid(); // a sheet raised by the workspace closes both gates
  sheet.canInteract = false;
  sheet.canAct = false;
  // Of the two keys tried, only Tab changes its meaning: it is passed on so that it can move the
  // focus, while p still marks the photo.
  KeySituation screenReader = grid();
  screenReader.assistiveTechnology = true;
  // A band does not win over a dialog. Together with the search field rows this fixes the order
  // for Escape: first the window's claim to the keys, then the band, then the focused control.
  KeySituation bandInDialog = dialog;
  bandInDialog.marqueeActive = true;
  check({
      {"p types into the search field", {Qt::Key_P}, search, passed},
      {"1 types into the search field", {Qt::Key_1}, search, passed},
      {"Escape leaves the search field", {Qt::Key_Escape}, search, passed},
      {"Escape in the search field ends a band",
       {Qt::Key_Escape},
       searchDuringBand,
       consumed(KeyCommand::cancelMarquee)},
      {"Escape in a dialog never ends a band", {Qt::Key_Escape}, bandInDialog, passed},
      {"popover: arrows", {Qt::Key_Right}, popover, passed},
      {"popover: p", {Qt::Key_P}, popover, passed},
      {"dialog: p", {Qt::Key_P}, dialog, passed},
      {"dialog: Ctrl+Z", {Qt::Key_Z, Qt::ControlModifier}, dialog, passed},
      {"sheet: p", {Qt::Key_P}, sheet, passed},
      {"sheet: Tab", {Qt::Key_Tab}, sheet, passed},
      {"sheet: Ctrl+/", {Qt::Key_Slash, Qt::ControlModifier}, sheet, passed},
      {"screen reader: Tab moves the focus", {Qt::Key_Tab}, screenReader, passed},
      {"screen reader: p still picks", {Qt::Key_P}, screenReader, consumed(KeyCommand::mark, 1)},
      {"Tab toggles the sidebar", {Qt::Key_Tab}, grid(), consumed(KeyCommand::toggleSidebar)},
      {"Tab is passed on while developing", {Qt::Key_Tab}, developing(), passed},
  });
}

// A held key has three outcomes: arrows act again, a key with a meaning here is consumed without a
// command, and a key without one passes. So p marks on its first press only, and its repeats do
// not leak to another widget.
TEST(KeyDecisionTest, RepeatsActOnlyForArrows) {
  KeyDecision extendRight = consumed(KeyCommand::step, 1);
  extendRight.extending = true;
  // Tab has a meaning on other pages too, so its repeats are swallowed there as well. If they
  // acted, holding Tab would toggle the sidebar again and again.
  KeySituation otherPage = grid();
  otherPage.libraryPage = false;
  otherPage.canAct = false;
  check({
      {"held Right steps", {Qt::Key_Right, {}, true}, grid(), consumed(KeyCommand::step, 1)},
      {"held Left steps", {Qt::Key_Left, {}, true}, grid(), consumed(KeyCommand::step, -1)},
      {"held Shift+Right extends", {Qt::Key_Right, Qt::ShiftModifier, true}, grid(), extendRight},
      {"held p is swallowed", {Qt::Key_P, {}, true}, grid(), consumed(KeyCommand::none)},
      {"held 3 is swallowed", {Qt::Key_3, {}, true}, grid(), consumed(KeyCommand::none)},
      {"held End is swallowed", {Qt::Key_End, {}, true}, grid(), consumed(KeyCommand::none)},
      {"held Tab is swallowed", {Qt::Key_Tab, {}, true}, grid(), consumed(KeyCommand::none)},
      {"held Tab elsewhere is swallowed",
       {Qt::Key_Tab, {}, true},
       otherPage,
       consumed(KeyCommand::none)},
      {"an unmatched repeat passes", {Qt::Key_Up, {}, true}, grid(), passed},
  });
}

TEST(KeyDecisionTest, UndoAndRedo) {
  KeySituation busy = grid();
  busy.canAct = false;
  // The modifiers must be Ctrl or Ctrl+Shift once the keypad flag is set aside; adding Alt or Meta
  // makes the press pass. Redo depends on Shift and not on the case of the text, so the "Z" that
  // Caps Lock gives still undoes.
  check({
      {"Ctrl+Z", {Qt::Key_Z, Qt::ControlModifier}, grid(), consumed(KeyCommand::undo)},
      {"Ctrl+Shift+Z",
       {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
       grid(),
       consumed(KeyCommand::redo)},
      {"Ctrl+Z with Caps Lock",
       {Qt::Key_Z, Qt::ControlModifier, false, "Z"},
       grid(),
       consumed(KeyCommand::undo)},
      {"Ctrl+Z on the keypad flag",
       {Qt::Key_Z, Qt::ControlModifier | Qt::KeypadModifier},
       grid(),
       consumed(KeyCommand::undo)},
      {"Ctrl+Alt+Z", {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier}, grid(), passed},
      {"Ctrl+Meta+Z", {Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier}, grid(), passed},
      {"Ctrl+Z while the library cannot act", {Qt::Key_Z, Qt::ControlModifier}, busy, passed},
      {"Z in the grid", {Qt::Key_Z}, grid(), passed},
      {"Z while developing", {Qt::Key_Z}, developing(), consumed(KeyCommand::toggleZoom)},
  });
}

TEST(KeyDecisionTest, EscapeCancelsJobsThenBandsThenDevelop) {
  KeySituation exporting = developing();
  // Both gates are shut during the export, yet Escape must still reach the job. The situation is
  // also in develop, so cancelWork shows that the job goes before leaving develop. Once the job is
  // over, the same key gives leaveDevelop.
  exporting.jobRunning = true;
  exporting.canAct = false;
  exporting.canInteract = false;
  KeySituation band = grid();
  band.marqueeActive = true;
  band.canAct = false;
  KeySituation exportElsewhere = exporting;
  exportElsewhere.libraryPage = false;
  // A text field (the search field) or a chosen control keeps Escape for itself: the footer's
  // "取消" never takes it from them.
  KeySituation exportWhileTyping = exporting;
  // Focus goes before the running job here, whereas TheSituationPassesKeysOn lets a band go before
  // focus.
  exportWhileTyping.controlFocused = true;
  check({
      {"during an export, in a focused field", {Qt::Key_Escape}, exportWhileTyping, passed},
      {"during an export, in develop",
       {Qt::Key_Escape},
       exporting,
       consumed(KeyCommand::cancelWork)},
      {"during an export, on another page",
       {Qt::Key_Escape},
       exportElsewhere,
       consumed(KeyCommand::cancelWork)},
      {"during a band", {Qt::Key_Escape}, band, consumed(KeyCommand::cancelMarquee)},
      {"after the export, in develop",
       {Qt::Key_Escape},
       developing(),
       consumed(KeyCommand::leaveDevelop)},
      {"in the grid", {Qt::Key_Escape}, grid(), passed},
  });
}

TEST(KeyDecisionTest, OtherPagesKnowOnlyTheLibraryAndTheSidebar) {
  KeySituation page = grid();
  // G means showLibrary here but leaveDevelop in develop. Ctrl+F, which focuses the search in the
  // library, passes on these pages.
  page.libraryPage = false;
  page.canAct = false;
  page.developing = false;
  check({
      {"G", {Qt::Key_G}, page, consumed(KeyCommand::showLibrary)},
      {"Tab", {Qt::Key_Tab}, page, consumed(KeyCommand::toggleSidebar)},
      {"p", {Qt::Key_P}, page, passed},
      {"Right", {Qt::Key_Right}, page, passed},
      {"Ctrl+F", {Qt::Key_F, Qt::ControlModifier}, page, passed},
      {"Ctrl+2", {Qt::Key_2, Qt::ControlModifier}, page, passed},
      {"Ctrl+Z", {Qt::Key_Z, Qt::ControlModifier}, page, passed},
      {"an unmatched key", {Qt::Key_Q}, page, passed},
  });
}

TEST(KeyDecisionTest, TheLibrarysShortcuts) {
  KeySituation empty = grid();
  empty.hasPhotos = false;
  empty.hasCurrent = false;
  // position is optional: with no photos there is no place to count from, so it is cleared
  // together with hasCurrent.
  empty.position.reset();
  KeySituation noFocus = grid();
  // Only the focused photo is missing; the catalog still has photos. p needs a photo to mark and
  // passes, while Ctrl+/ needs none and still acts.
  noFocus.hasCurrent = false;
  KeySituation editable = developing();
  KeySituation notEditable = developing();
  notEditable.canEditCurrent = false;
  // For a jump the amount picks the end: 0 for Home, 1 for End. Shift keeps the command and the
  // amount and adds extending.
  KeyDecision extendHome = consumed(KeyCommand::jump, 0);
  extendHome.extending = true;
  // Shift on a mark or rating key adds advance and leaves the amount as it was. Marks use 1 for p,
  // -1 for x and 0 for u; ratings use the digit itself.
  KeyDecision reject = consumed(KeyCommand::mark, -1);
  reject.advance = true;
  KeyDecision rateThree = consumed(KeyCommand::rate, 3);
  rateThree.advance = true;
  // The menu's shortcuts must pass, since a consumed key would not get as far as the menu. Shift+3
  // depends on what the keyboard reports: Key_3 rates 3 and advances, Key_NumberSign passes.
  check({
      {"Ctrl+F", {Qt::Key_F, Qt::ControlModifier}, grid(), consumed(KeyCommand::focusSearch)},
      {"Ctrl+F from develop",
       {Qt::Key_F, Qt::ControlModifier},
       developing(),
       consumed(KeyCommand::focusSearch)},
      {"Ctrl+F on an empty catalog", {Qt::Key_F, Qt::ControlModifier}, empty, passed},
      {"Ctrl+/",
       {Qt::Key_Slash, Qt::ControlModifier},
       noFocus,
       consumed(KeyCommand::showShortcuts)},
      {"Ctrl+1 is the menu's", {Qt::Key_1, Qt::ControlModifier}, grid(), passed},
      {"Ctrl+Shift+C is the menu's",
       {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier},
       grid(),
       passed},
      {"Ctrl+I is the menu's", {Qt::Key_I, Qt::ControlModifier}, grid(), passed},
      {"Ctrl+Shift+E is the menu's",
       {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier},
       grid(),
       passed},
      {"p without a focused photo", {Qt::Key_P}, noFocus, passed},
      {"G", {Qt::Key_G}, developing(), consumed(KeyCommand::leaveDevelop)},
      {"D", {Qt::Key_D}, grid(), consumed(KeyCommand::enterDevelop)},
      {"Space", {Qt::Key_Space}, grid(), consumed(KeyCommand::toggleDevelop)},
      {"Return", {Qt::Key_Return}, developing(), consumed(KeyCommand::toggleDevelop)},
      {"Home", {Qt::Key_Home}, grid(), consumed(KeyCommand::jump, 0)},
      {"End", {Qt::Key_End}, grid(), consumed(KeyCommand::jump, 1)},
      {"Shift+Home", {Qt::Key_Home, Qt::ShiftModifier}, grid(), extendHome},
      {"Ctrl+A", {Qt::Key_A, Qt::ControlModifier}, grid(), consumed(KeyCommand::selectAll)},
      {"p", {Qt::Key_P}, grid(), consumed(KeyCommand::mark, 1)},
      {"x", {Qt::Key_X}, grid(), consumed(KeyCommand::mark, -1)},
      {"u", {Qt::Key_U}, grid(), consumed(KeyCommand::mark, 0)},
      {"0", {Qt::Key_0}, grid(), consumed(KeyCommand::rate, 0)},
      {"5", {Qt::Key_5}, grid(), consumed(KeyCommand::rate, 5)},
      {"Shift+X", {Qt::Key_X, Qt::ShiftModifier}, grid(), reject},
      {"Shift+3 typed as #", {Qt::Key_NumberSign, Qt::ShiftModifier, false, "#"}, grid(), passed},
      {"Shift+3", {Qt::Key_3, Qt::ShiftModifier}, grid(), rateThree},
      {"\\ in the grid", {Qt::Key_Backslash}, grid(), passed},
      {"\\ while developing",
       {Qt::Key_Backslash},
       developing(),
       consumed(KeyCommand::toggleCompare)},
      {"R in the grid", {Qt::Key_R}, grid(), passed},
      {"R while developing", {Qt::Key_R}, editable, consumed(KeyCommand::beginCrop)},
      {"R before the preview is ready", {Qt::Key_R}, notEditable, passed},
      {"O outside a crop", {Qt::Key_O}, developing(), passed},
  });
}

// The label travels in a field of its own that check leaves out, so a table row would not notice a
// wrong color.
TEST(KeyDecisionTest, LabelKeysNameTheirLabel) {
  const std::vector<std::pair<Qt::Key, PelorinLabel::Case>> keys{{Qt::Key_6, PelorinLabel::red},
                                                                 {Qt::Key_7, PelorinLabel::yellow},
                                                                 {Qt::Key_8, PelorinLabel::green},
                                                                 {Qt::Key_9, PelorinLabel::blue}};
  for (const auto& [key, label] : keys) {
    const KeyDecision decision = decide({key}, grid());
    EXPECT_TRUE(decision.consumed);
    EXPECT_EQ(decision.command, KeyCommand::label);
    EXPECT_EQ(decision.label, label);
  }
}

TEST(KeyDecisionTest, CropModeHasItsOwnSmallTable) {
  KeySituation leveling = cropping();
  // Leveling is a step inside the crop, so the first Escape ends only that; with leveling off,
  // Escape abandons the crop.
  leveling.leveling = true;
  KeySituation last = cropping();
  // Position 9 is the last of 10 and 0 is the first. A step beyond either is consumed without a
  // command, so the arrow does not go on to another widget.
  last.position = 9;
  KeySituation first = cropping();
  first.position = 0;
  // In develop a running job takes Escape for itself; an open crop goes before the job.
  KeySituation exporting = cropping();
  exporting.jobRunning = true;
  // A crop step carries the direction in amount and the photo to go to in target: from position 2,
  // Right gives 2 + 1 = 3 and Left gives 2 - 1 = 1.
  KeyDecision right = consumed(KeyCommand::cropStep, 1);
  right.target = 3;
  KeyDecision left = consumed(KeyCommand::cropStep, -1);
  left.target = 1;
  check({
      {"Return applies", {Qt::Key_Return}, cropping(), consumed(KeyCommand::applyCrop)},
      {"R applies", {Qt::Key_R}, cropping(), consumed(KeyCommand::applyCrop)},
      {"Space passes", {Qt::Key_Space}, cropping(), passed},
      {"Escape ends leveling first", {Qt::Key_Escape}, leveling, consumed(KeyCommand::endLeveling)},
      {"Escape abandons the crop", {Qt::Key_Escape}, cropping(), consumed(KeyCommand::abandonCrop)},
      {"Escape during an export still only abandons",
       {Qt::Key_Escape},
       exporting,
       consumed(KeyCommand::abandonCrop)},
      {"x flips the aspect", {Qt::Key_X}, cropping(), consumed(KeyCommand::flipAspect)},
      {"p passes", {Qt::Key_P}, cropping(), passed},
      {"u passes", {Qt::Key_U}, cropping(), passed},
      {"O cycles the guide", {Qt::Key_O}, cropping(), consumed(KeyCommand::cycleGuide)},
      {"D passes", {Qt::Key_D}, cropping(), passed},
      {"G passes", {Qt::Key_G}, cropping(), passed},
      {"Shift+Right passes", {Qt::Key_Right, Qt::ShiftModifier}, cropping(), passed},
      {"3 passes", {Qt::Key_3}, cropping(), passed},
      {"Ctrl+Z passes", {Qt::Key_Z, Qt::ControlModifier}, cropping(), passed},
      {"a held x is swallowed", {Qt::Key_X, {}, true}, cropping(), consumed(KeyCommand::none)},
      {"Right on the last photo is swallowed", {Qt::Key_Right}, last, consumed(KeyCommand::none)},
      {"Left on the first photo is swallowed", {Qt::Key_Left}, first, consumed(KeyCommand::none)},
  });
  // These two use KeyDecision's own equality because check does not look at target. The second
  // press is a repeat: held arrows step in a crop too, whereas a held x is swallowed.
  EXPECT_EQ(decide({Qt::Key_Right}, cropping()), right);
  EXPECT_EQ(decide({Qt::Key_Left, {}, true}, cropping()), left);
}

} // namespace
