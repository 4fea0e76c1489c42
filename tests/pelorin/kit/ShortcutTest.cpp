/*
 * Pins the keyboard shortcuts from three sides: the legends shown to the user, the titles and
 * sections that list them, and the matching of real key events. Legends are compared with a full
 * table and with the key sequences used by menus, so what is shown and what is bound cannot drift
 * apart. Composite shortcuts such as extend and advance must be made of the keys of their parts.
 * Matching is tested with hand-built QKeyEvents that vary key, modifiers, scan code and text,
 * including presses that must match nothing.
 */
#include "pelorin/kit/Shortcut.hpp"

#include <QKeyEvent>
#include <gtest/gtest.h>
#include <set>

namespace {

using pelorin::Shortcut;

TEST(ShortcutTest, LegendsInQtsNativeForm) {
  // One row for each case in the order of allCases. A new shortcut needs a row here at the same
  // position, or the size or order check below fails.
  const std::vector<std::pair<Shortcut::Case, QString>> table{
      {Shortcut::pages, QStringLiteral("Ctrl+1  Ctrl+2  Ctrl+3  Ctrl+4")},
      {Shortcut::grid, QStringLiteral("G")},
      {Shortcut::develop, QStringLiteral("D")},
      {Shortcut::toggle, QStringLiteral("空格   ↩")},
      {Shortcut::escape, QStringLiteral("Esc")},
      {Shortcut::sidebar, QStringLiteral("Tab")},
      {Shortcut::search, QStringLiteral("Ctrl+F")},
      {Shortcut::help, QStringLiteral("Ctrl+/")},
      {Shortcut::step, QStringLiteral("←   →")},
      {Shortcut::jump, QStringLiteral("Home   End")},
      {Shortcut::extend, QStringLiteral("Shift + ←   →   Home   End")},
      {Shortcut::all, QStringLiteral("Ctrl+A")},
      {Shortcut::flag, QStringLiteral("P   X   U")},
      {Shortcut::rate, QStringLiteral("0   1–5")},
      {Shortcut::advance, QStringLiteral("Shift + P   X   U   0   1–5")},
      {Shortcut::label, QStringLiteral("6   7   8   9")},
      {Shortcut::zoom, QStringLiteral("Z")},
      {Shortcut::compare, QStringLiteral("\\")},
      {Shortcut::copy, QStringLiteral("Ctrl+Shift+C")},
      {Shortcut::paste, QStringLiteral("Ctrl+Shift+V")},
      {Shortcut::crop, QStringLiteral("R")},
      {Shortcut::guide, QStringLiteral("O")},
      {Shortcut::info, QStringLiteral("Ctrl+I")},
      {Shortcut::add, QStringLiteral("Ctrl+O")},
      {Shortcut::catalog, QStringLiteral("Ctrl+Shift+I")},
      {Shortcut::export_, QStringLiteral("Ctrl+Shift+E")},
  };
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(table.size(), Shortcut::allCases.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].first, Shortcut::allCases[i]) << i;
    EXPECT_EQ(Shortcut::legend(table[i].first), table[i].second) << i;
  }
  // The en dash, not a hyphen.
  EXPECT_TRUE(Shortcut::legend(Shortcut::rate).contains(QChar(0x2013)));
}

TEST(ShortcutTest, LegendsAgreeWithTheMenusKeySequences) {
  // These have a single key sequence each, so the legend can be compared with Qt's own native
  // text. Legends that list several keys, such as "P   X   U", have no such counterpart.
  for (Shortcut::Case shortcut : {Shortcut::search, Shortcut::help, Shortcut::copy,
                                  Shortcut::catalog, Shortcut::export_, Shortcut::add}) {
    EXPECT_EQ(Shortcut::legend(shortcut),
              Shortcut::keySequence(shortcut).toString(QKeySequence::NativeText));
  }
  // The second argument counts from zero: index 2 is the third page, Ctrl+3.
  EXPECT_EQ(Shortcut::keySequence(Shortcut::pages, 2), QKeySequence(Qt::CTRL | Qt::Key_3));
}

TEST(ShortcutTest, CompositeShortcutsFollowTheirParts) {
  // The order matters as well: the arrows of step come first, then Home and End from jump, as in
  // the legend.
  QList<Qt::Key> extend = Shortcut::keys(Shortcut::step);
  extend.append(Shortcut::keys(Shortcut::jump));
  EXPECT_EQ(Shortcut::keys(Shortcut::extend), extend);
  QList<Qt::Key> advance = Shortcut::keys(Shortcut::flag);
  advance.append(Shortcut::keys(Shortcut::rate));
  EXPECT_EQ(Shortcut::keys(Shortcut::advance), advance);
  for (Shortcut::Case shortcut : Shortcut::allCases) {
    // A case without keys could be listed in the help but never pressed.
    EXPECT_FALSE(Shortcut::keys(shortcut).isEmpty()) << Shortcut::title(shortcut).toStdString();
  }
}

TEST(ShortcutTest, TitlesNameTheCasesExactly) {
  EXPECT_EQ(Shortcut::fromTitle(u"图库"), Shortcut::grid);
  EXPECT_EQ(Shortcut::fromTitle(u"从 Lightroom Classic 导入"), Shortcut::catalog);
  EXPECT_EQ(Shortcut::fromTitle(u"Grid"), std::nullopt);
  // The trailing space alone makes this a different title; nothing is trimmed.
  EXPECT_EQ(Shortcut::fromTitle(u"图库 "), std::nullopt);
  for (Shortcut::Case shortcut : Shortcut::allCases) {
    // Also proves that titles are unique: if two cases shared one, at least one of them would come
    // back as the other.
    EXPECT_EQ(Shortcut::fromTitle(Shortcut::title(shortcut)), shortcut);
  }
}

TEST(ShortcutTest, SectionsListEveryCaseOnceInOrder) {
  const auto& sections = Shortcut::sections();
  // Stops here on a wrong count, since the lines below index all four sections.
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].title, QStringLiteral("浏览"));
  EXPECT_EQ(sections[1].title, QStringLiteral("选片"));
  EXPECT_EQ(sections[2].title, QStringLiteral("显影"));
  EXPECT_EQ(sections[3].title, QStringLiteral("文件"));
  // Members keep an order of their own: crop and guide come before copy and paste here, but after
  // them in allCases.
  EXPECT_EQ(sections[2].members,
            (std::vector<Shortcut::Case>{Shortcut::zoom, Shortcut::compare, Shortcut::crop,
                                         Shortcut::guide, Shortcut::copy, Shortcut::paste}));
  EXPECT_EQ(sections[3].members, (std::vector<Shortcut::Case>{Shortcut::add, Shortcut::catalog,
                                                              Shortcut::export_, Shortcut::info}));
  // A multiset keeps duplicates, so a case listed in two sections shows up just as a missing one
  // does. It sorts its contents, which is why order is checked separately above.
  std::multiset<Shortcut::Case> listed;
  for (const auto& section : sections) {
    listed.insert(section.members.begin(), section.members.end());
  }
  EXPECT_EQ(listed,
            std::multiset<Shortcut::Case>(Shortcut::allCases.begin(), Shortcut::allCases.end()));
  // Same address, so sections returns one lasting list and not a fresh copy on each call.
  EXPECT_EQ(&Shortcut::sections(), &sections);
}

// A key press as the platform would deliver it: key, modifiers, xkb scan code and typed text.
struct Press {
  const char* what;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Zero stands for an event that brings no scan code, where key is all there is to go by.
  quint32 scanCode;
  QString text;
  // Empty when the press must be left alone, so that it can go on to whatever else handles keys.
  std::optional<Shortcut::Match> expected;
};

// Returns an optional so the rows can hold a match or std::nullopt in the same place.
std::optional<Shortcut::Match> matched(Shortcut::Case shortcut, Qt::Key key) {
  return Shortcut::Match{shortcut, key};
}

// The reported key is the one the shortcut is defined with, not always the one in the event: "!"
// with scan code 10 comes back as Key_1, and keypad Enter as Key_Return. This lets a caller tell
// the keys of one shortcut apart without knowing the keyboard layout.
TEST(ShortcutTest, MatchesHandBuiltKeyEvents) {
  const Qt::KeyboardModifiers none{};
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  // Shift changes what a digit key types, and differently by layout: scan code 10 gives "!" on one
  // and "&" on another, yet both must be advance with Key_1. Shift+6 matches nothing, as 6 to 9
  // belong to label and advance covers only flag and rate. Alt, AltGr and Meta rule a match out,
  // while the keypad modifier is ignored. Ctrl and Shift must fit exactly: O is guide and Ctrl+O
  // is add, Ctrl+C is nothing and Ctrl+Shift+C is copy. Caps Lock alters the text alone, so G
  // still matches.
  const std::vector<Press> presses{
      {"Shift+1 typing !", Qt::Key_Exclam, shift, 10, "!", matched(Shortcut::advance, Qt::Key_1)},
      {"Shift+1 on a layout typing &", Qt::Key_Ampersand, shift, 10, "&",
       matched(Shortcut::advance, Qt::Key_1)},
      {"Shift+1 without scan code", Qt::Key_1, shift, 0, "1",
       matched(Shortcut::advance, Qt::Key_1)},
      {"Shift+0 typing )", Qt::Key_ParenRight, shift, 19, ")",
       matched(Shortcut::advance, Qt::Key_0)},
      {"Shift+6 typing ^", Qt::Key_AsciiCircum, shift, 15, "^", std::nullopt},
      {"Shift+6 without scan code", Qt::Key_AsciiCircum, shift, 0, "^", std::nullopt},
      {"Shift+G", Qt::Key_G, shift, 42, "G", std::nullopt},
      {"Shift+P", Qt::Key_P, shift, 33, "P", matched(Shortcut::advance, Qt::Key_P)},
      {"Alt+G", Qt::Key_G, Qt::AltModifier, 42, "g", std::nullopt},
      {"AltGr+G", Qt::Key_G, Qt::GroupSwitchModifier, 42, "g", std::nullopt},
      {"Meta+Space", Qt::Key_Space, Qt::MetaModifier, 65, " ", std::nullopt},
      {"Ctrl+Alt+1", Qt::Key_1, ctrl | Qt::AltModifier, 10, "", std::nullopt},
      {"Up", Qt::Key_Up, none, 111, "", std::nullopt},
      {"Down", Qt::Key_Down, none, 116, "", std::nullopt},
      {"Page Down", Qt::Key_PageDown, none, 117, "", std::nullopt},
      {"Ctrl+Shift+/ typing ?", Qt::Key_Question, ctrl | shift, 61, "?", std::nullopt},
      {"Ctrl+/", Qt::Key_Slash, ctrl, 61, "/", matched(Shortcut::help, Qt::Key_Slash)},
      {"a", Qt::Key_A, none, 38, "a", std::nullopt},
      {"Ctrl+A", Qt::Key_A, ctrl, 38, "a", matched(Shortcut::all, Qt::Key_A)},
      {"g", Qt::Key_G, none, 42, "g", matched(Shortcut::grid, Qt::Key_G)},
      {"g under Caps Lock", Qt::Key_G, none, 42, "G", matched(Shortcut::grid, Qt::Key_G)},
      {"o", Qt::Key_O, none, 32, "o", matched(Shortcut::guide, Qt::Key_O)},
      {"Ctrl+O", Qt::Key_O, ctrl, 32, "o", matched(Shortcut::add, Qt::Key_O)},
      {"i", Qt::Key_I, none, 31, "i", std::nullopt},
      {"Ctrl+I", Qt::Key_I, ctrl, 31, "i", matched(Shortcut::info, Qt::Key_I)},
      {"Ctrl+Shift+I", Qt::Key_I, ctrl | shift, 31, "I", matched(Shortcut::catalog, Qt::Key_I)},
      {"Ctrl+C", Qt::Key_C, ctrl, 54, "c", std::nullopt},
      {"Ctrl+Shift+C", Qt::Key_C, ctrl | shift, 54, "C", matched(Shortcut::copy, Qt::Key_C)},
      {"Ctrl+2", Qt::Key_2, ctrl, 11, "2", matched(Shortcut::pages, Qt::Key_2)},
      {"3", Qt::Key_3, none, 12, "3", matched(Shortcut::rate, Qt::Key_3)},
      {"8", Qt::Key_8, none, 17, "8", matched(Shortcut::label, Qt::Key_8)},
      {"Return", Qt::Key_Return, none, 36, "\r", matched(Shortcut::toggle, Qt::Key_Return)},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 104, "\r",
       matched(Shortcut::toggle, Qt::Key_Return)},
      {"Space", Qt::Key_Space, none, 65, " ", matched(Shortcut::toggle, Qt::Key_Space)},
      {"Escape", Qt::Key_Escape, none, 9, "\x1b", matched(Shortcut::escape, Qt::Key_Escape)},
      {"Tab", Qt::Key_Tab, none, 23, "\t", matched(Shortcut::sidebar, Qt::Key_Tab)},
      {"Shift+Tab", Qt::Key_Backtab, shift, 23, "", std::nullopt},
      {"Left", Qt::Key_Left, none, 113, "", matched(Shortcut::step, Qt::Key_Left)},
      {"Shift+End", Qt::Key_End, shift, 115, "", matched(Shortcut::extend, Qt::Key_End)},
      {"keypad Home", Qt::Key_Home, Qt::KeypadModifier, 79, "",
       matched(Shortcut::jump, Qt::Key_Home)},
      {"backslash", Qt::Key_Backslash, none, 51, "\\",
       matched(Shortcut::compare, Qt::Key_Backslash)},
      {"accented letter", Qt::Key_Eacute, none, 0, "é", std::nullopt},
      {"input-method text", 0, none, 0, "好", std::nullopt},
      {"F1", Qt::Key_F1, none, 67, "", std::nullopt},
  };
  for (const Press& press : presses) {
    // The two zeros are the native virtual key and native modifiers, which stay unset: a match may
    // rest only on the fields of Press.
    const QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers, press.scanCode, 0, 0,
                          press.text);
    const auto result = Shortcut::match(event);
    EXPECT_EQ(result.has_value(), press.expected.has_value()) << press.what;
    // A difference in has_value is already reported above without stopping the loop, so both sides
    // are checked before they are read and the remaining presses still run.
    if (result && press.expected) {
      EXPECT_EQ(result->shortcut, press.expected->shortcut) << press.what;
      EXPECT_EQ(result->key, press.expected->key) << press.what;
    }
  }
}

} // namespace
