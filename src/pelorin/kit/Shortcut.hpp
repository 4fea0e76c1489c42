#pragma once

// The one table of the application's keyboard shortcuts. Menus take their key sequences from it,
// the library's key handler turns key presses into shortcuts with Shortcut::match, the help sheet
// lists Shortcut::sections, and help tips append Shortcut::legend. Pure data and pure functions.

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringView>
#include <Qt>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QKeyEvent;

namespace pelorin {

class Shortcut {
public:
  // Declaration order matters: it is the order of allCases and the order match tries them in.
  enum Case : std::uint8_t {
    pages,
    grid,
    develop,
    toggle,
    escape,
    sidebar,
    search,
    help,
    step,
    jump,
    extend,
    all,
    flag,
    rate,
    advance,
    label,
    zoom,
    compare,
    copy,
    paste,
    crop,
    guide,
    info,
    add,
    catalog,
    export_, // "export" is a C++ keyword.
  };

  static constexpr std::array<Case, 26> allCases{
      pages, grid,   develop, toggle, escape, sidebar, search,  help,   step,
      jump,  extend, all,     flag,   rate,   advance, label,   zoom,   compare,
      copy,  paste,  crop,    guide,  info,   add,     catalog, export_};

  // A key press recognised as a shortcut, with the key read from the press, so a caller can tell
  // which key of a several-key shortcut it was (which digit of `rate`, which arrow of `step`).
  struct Match {
    Case shortcut;
    Qt::Key key;
    bool operator==(const Match&) const = default;
  };

  struct Section {
    QString title;
    std::vector<Case> members;
  };

  // The Chinese title shown in the help sheet; it also names the case.
  static QString title(Case shortcut);
  // The case whose title is exactly `title`.
  static std::optional<Case> fromTitle(QStringView title);

  // The keys, in order, never empty. Named keys are Qt::Key_Return, Key_Tab, Key_Space,
  // Key_Escape, Key_Home, Key_End, Key_Left and Key_Right; a character key is the Qt::Key of its
  // character (letters as Qt spells them, Key_A to Key_Z; Key_0 to Key_9; Key_Slash;
  // Key_Backslash).
  static QList<Qt::Key> keys(Case shortcut);
  // The exact modifier set: Ctrl, Ctrl and Shift, Shift, or none. Compared for equality only.
  static Qt::KeyboardModifiers modifiers(Case shortcut);
  // The key sequence of one key of the shortcut, for menus and QShortcut.
  static QKeySequence keySequence(Case shortcut, qsizetype keyIndex = 0);

  // The display text: modifiers in Qt's native form ("Ctrl+F", "Ctrl+Shift+C",
  // "Shift + ←   →   Home   End"), keys named as users see them on the keyboard.
  static QString legend(Case shortcut);

  // The shortcut a key press stands for, or nothing. Alt, Meta and AltGr never match; only Ctrl
  // and Shift take part and the set must equal the shortcut's; the keypad flag is ignored; with
  // Shift alone held, a digit-row key is read as its digit whatever the layout types.
  static std::optional<Match> match(const QKeyEvent& event);

  // The help sheet's four sections in order; every case belongs to exactly one.
  static const std::vector<Section>& sections();
};

} // namespace pelorin
