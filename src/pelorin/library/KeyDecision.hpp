#pragma once

// What the library does with one key press: a pure function of the press and of a plain snapshot
// of the window and the workspace (KeySituation), so that every rule can be tested without a
// window. The application event filter (LibraryKeys) takes the snapshot, asks once for the
// shortcut override and once more for the key press itself, and carries the decided command out
// on the press only. A consumed key never reaches a menu, a focused control or a parent widget.
//
// Order of the rules: the situation first (the filter popover, another window, a dialog or
// popup, a text input or focusable control, Tab under assistive technology pass every key on),
// then the open crop's own small table, then the library's: Escape cancels a running job or a
// rubber band, other pages know only G and Tab, Ctrl+Z and Ctrl+Shift+Z move the history, and
// the shortcut table decides the rest.

#include "pelorin/kit/PelorinLabel.hpp"

#include <cstddef>
#include <optional>

class QKeyEvent;

namespace pelorin {

// The window and the workspace as one key press sees them.
struct KeySituation {
  // ---- The window (read from the application by the event filter).

  // The press reaches the window content: the main window is the active one and the press is
  // for it, and no dialog, sheet, popup or menu is up.
  bool windowOwnsKeys = true;
  // The focus is in a text input or a focusable control (a button or slider reached by Tab).
  bool controlFocused = false;
  // Assistive technology (a screen reader) is active: Tab moves the focus instead.
  bool assistiveTechnology = false;
  // The filter panel's popover is open (LibraryView state).
  bool showingFilters = false;

  // ---- The workspace.

  bool cropping = false;
  // The open crop's level tool is on.
  bool leveling = false;
  // An export or a local task is set.
  bool jobRunning = false;
  bool marqueeActive = false;
  bool libraryPage = true;
  bool canInteract = true;
  bool canAct = true;
  bool canEditCurrent = false;
  bool developing = false;
  bool hasPhotos = true;
  bool hasCurrent = true;
  // The focus position in the visible list and the list's length.
  std::optional<std::size_t> position;
  std::size_t visibleCount = 0;
};

enum class KeyCommand {
  none, // consumed or passed on without any action
  cancelWork,
  cancelMarquee,
  toggleSidebar,
  showLibrary, // navigate back to the library page
  undo,
  redo,
  focusSearch,
  showShortcuts,
  leaveDevelop,
  enterDevelop,
  toggleDevelop,
  step, // `amount` −1 or +1, `extending`
  jump, // `amount` 0 (first) or 1 (last), `extending`
  selectAll,
  mark,  // `amount` 1 pick, −1 reject, 0 clear; `advance`
  rate,  // `amount` 0 … 5; `advance`
  label, // `label`
  toggleZoom,
  toggleCompare,
  beginCrop,
  // Crop mode.
  applyCrop,
  endLeveling,
  abandonCrop,
  cropStep, // `target`: the visible position to move to
  flipAspect,
  cycleGuide,
};

struct KeyDecision {
  // The press is the library's: it is swallowed (and, for the override, kept from the menus).
  bool consumed = false;
  KeyCommand command = KeyCommand::none;
  int amount = 0;
  bool extending = false;
  bool advance = false;
  PelorinLabel::Case label = PelorinLabel::none;
  std::optional<std::size_t> target;

  bool operator==(const KeyDecision&) const = default;
};

// The decision for a key press (or its shortcut override, which carries the same key,
// modifiers, text and repeat flag).
KeyDecision decideKey(const QKeyEvent& event, const KeySituation& situation);

} // namespace pelorin
