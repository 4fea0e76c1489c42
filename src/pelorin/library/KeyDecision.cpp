/*
 * Turns a key press and a description of the current situation into a KeyDecision, without
 * carrying anything out. decideKey first lets go of presses that belong elsewhere, then hands the
 * rest to the crop rules or the library rules. The library rules run from Escape for running work,
 * through the other pages, undo and redo, and shortcuts that need no photo, to those that need a
 * current one. Order counts, since the first rule that answers ends the search. A decision either
 * passes the key on or consumes it, and a consumed key may carry no command.
 */
#include "pelorin/library/KeyDecision.hpp"

#include "pelorin/kit/Shortcut.hpp"

#include <QKeyEvent>

namespace pelorin {

namespace {

KeyDecision pass() {
  return {};
}

// Without an argument the key is swallowed: nobody else gets it, yet nothing happens.
KeyDecision consume(KeyCommand command = KeyCommand::none) {
  KeyDecision decision;
  decision.consumed = true;
  decision.command = command;
  return decision;
}

KeyDecision consume(KeyCommand command, int amount) {
  KeyDecision decision = consume(command);
  decision.amount = amount;
  return decision;
}

bool isEscape(const QKeyEvent& event) {
  return event.key() == Qt::Key_Escape;
}

// Whether the situation hands the press to someone else: the popover, another window or a
// dialog, a text input or control (except Escape during a band, which must always end it), or
// Tab while assistive technology navigates with it.
bool passesOn(const QKeyEvent& event, const KeySituation& situation) {
  if (situation.showingFilters || !situation.windowOwnsKeys) {
    return true;
  }
  const bool endsBand = isEscape(event) && situation.marqueeActive;
  if (situation.controlFocused && !endsBand) {
    return true;
  }
  const bool tab = event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
  return tab && situation.assistiveTechnology;
}

// Ctrl+Z and Ctrl+Shift+Z: Ctrl down, Alt and Meta up, Shift free; the keypad flag and the
// letter's case (Caps Lock) do not matter.
std::optional<bool> historyMove(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Z) {
    return std::nullopt;
  }
  const Qt::KeyboardModifiers held =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                           Qt::MetaModifier | Qt::GroupSwitchModifier);
  // Adding Shift to both sides makes it optional: Ctrl and Ctrl+Shift both become Ctrl+Shift and
  // match, while Shift alone lacks Ctrl and Ctrl+Alt has a bit too many.
  if ((held | Qt::ShiftModifier) != (Qt::ControlModifier | Qt::ShiftModifier)) {
    return std::nullopt;
  }
  // True means redo (Shift held), false means undo.
  return held.testFlag(Qt::ShiftModifier);
}

KeyDecision cropKey(const QKeyEvent& event, const KeySituation& situation) {
  const std::optional<Shortcut::Match> match = Shortcut::match(event);
  if (!match) {
    return pass();
  }
  // A held key acts once and its repeats are swallowed, so holding Return cannot apply the crop
  // again and again. Only the arrows repeat.
  if (event.isAutoRepeat() && match->shortcut != Shortcut::step) {
    return consume();
  }
  switch (match->shortcut) {
  case Shortcut::toggle:
    // The shortcut covers both Space and Return, but only Return applies the crop.
    return match->key == Qt::Key_Return ? consume(KeyCommand::applyCrop) : pass();
  case Shortcut::escape:
    return consume(situation.leveling ? KeyCommand::endLeveling : KeyCommand::abandonCrop);
  case Shortcut::step: {
    // An arrow is consumed even when there is nowhere to go, so it never reaches another handler
    // while cropping.
    KeyDecision decision = consume();
    if (!situation.position) {
      return decision;
    }
    const std::size_t p = *situation.position;
    const bool left = match->key == Qt::Key_Left;
    // Stops at both ends. The test for 0 also keeps the unsigned p - 1 from wrapping. With 5
    // visible photos, Right at position 3 targets 4, and Right at 4 does nothing because 4 + 1 >=
    // 5.
    if ((left && p == 0) || (!left && p + 1 >= situation.visibleCount)) {
      return decision;
    }
    decision.command = KeyCommand::cropStep;
    decision.amount = left ? -1 : 1;
    decision.target = left ? p - 1 : p + 1;
    return decision;
  }
  case Shortcut::flag:
    return match->key == Qt::Key_X ? consume(KeyCommand::flipAspect) : pass();
  case Shortcut::crop:
    return consume(KeyCommand::applyCrop);
  case Shortcut::guide:
    return consume(KeyCommand::cycleGuide);
  default:
    return pass();
  }
}

// Tab, G and nothing else on the timeline, square and cloud pages; nothing when no shortcut.
std::optional<KeyDecision> otherPageKey(const QKeyEvent& event, const KeySituation& situation) {
  // An empty result lets libraryKey go on to its later rules, whereas pass() settles the press.
  // Ctrl+Z is not in the shortcut table, so it comes back empty here and can still reach
  // historyMove.
  if (situation.libraryPage || !situation.canInteract) {
    return std::nullopt;
  }
  const std::optional<Shortcut::Match> match = Shortcut::match(event);
  if (!match) {
    return std::nullopt;
  }
  switch (match->shortcut) {
  case Shortcut::sidebar:
    return event.isAutoRepeat() ? consume() : consume(KeyCommand::toggleSidebar);
  case Shortcut::grid:
    return consume(KeyCommand::showLibrary);
  default:
    return pass();
  }
}

int flagValue(Qt::Key key) {
  switch (key) {
  case Qt::Key_P:
    return 1;
  case Qt::Key_X:
    return -1;
  default:
    return 0;
  }
}

PelorinLabel::Case labelOfKey(Qt::Key key) {
  switch (key) {
  case Qt::Key_6:
    return PelorinLabel::red;
  case Qt::Key_7:
    return PelorinLabel::yellow;
  case Qt::Key_8:
    return PelorinLabel::green;
  // Only 6 to 9 belong to the label shortcut, so this is 9.
  default:
    return PelorinLabel::blue;
  }
}

// Serves flag, rate and advance alike, because advance holds the keys of the other two; the key
// itself tells them apart. Shift+3 gives rate 3 with advance set, Shift+X gives mark -1 with
// advance set.
KeyDecision markOrRate(Qt::Key key, bool advance) {
  KeyDecision decision = key >= Qt::Key_0 && key <= Qt::Key_9
                             ? consume(KeyCommand::rate, int(key - Qt::Key_0))
                             : consume(KeyCommand::mark, flagValue(key));
  decision.advance = advance;
  return decision;
}

// The meaning of the amount depends on the command: for a step it is the direction, -1 or 1; for a
// jump, 0 stands for Home and 1 for End.
KeyDecision moveKey(Qt::Key key, bool extending) {
  KeyDecision decision;
  switch (key) {
  case Qt::Key_Left:
    decision = consume(KeyCommand::step, -1);
    break;
  case Qt::Key_Right:
    decision = consume(KeyCommand::step, 1);
    break;
  case Qt::Key_Home:
    decision = consume(KeyCommand::jump, 0);
    break;
  default:
    decision = consume(KeyCommand::jump, 1);
    break;
  }
  decision.extending = extending;
  return decision;
}

// The shortcuts that need a focused photo.
KeyDecision photoKey(const Shortcut::Match& match, const KeySituation& situation) {
  const bool developing = situation.developing;
  switch (match.shortcut) {
  case Shortcut::grid:
    return consume(KeyCommand::leaveDevelop);
  case Shortcut::develop:
    return consume(KeyCommand::enterDevelop);
  case Shortcut::toggle:
    return consume(KeyCommand::toggleDevelop);
  case Shortcut::escape:
    // Outside develop Escape has nothing to leave here, so it is passed on.
    return developing ? consume(KeyCommand::leaveDevelop) : pass();
  case Shortcut::step:
  case Shortcut::jump:
    return moveKey(match.key, false);
  case Shortcut::extend:
    return moveKey(match.key, true);
  case Shortcut::all:
    return consume(KeyCommand::selectAll);
  case Shortcut::flag:
  case Shortcut::rate:
    return markOrRate(match.key, false);
  case Shortcut::advance:
    return markOrRate(match.key, true);
  case Shortcut::label: {
    KeyDecision decision = consume(KeyCommand::label);
    decision.label = labelOfKey(match.key);
    return decision;
  }
  case Shortcut::zoom:
    return developing ? consume(KeyCommand::toggleZoom) : pass();
  case Shortcut::compare:
    return developing ? consume(KeyCommand::toggleCompare) : pass();
  case Shortcut::crop:
    return developing && !situation.cropping && situation.canEditCurrent
               ? consume(KeyCommand::beginCrop)
               : pass();
  default:
    return pass();
  }
}

KeyDecision libraryKey(const QKeyEvent& event, const KeySituation& situation) {
  // Escape is settled before the page and canAct checks, so it works whatever they say. With a job
  // and a band both active it cancels the job; the band's turn comes only when no job is running.
  if (isEscape(event) && situation.jobRunning) {
    return consume(KeyCommand::cancelWork);
  }
  if (isEscape(event) && situation.marqueeActive) {
    return consume(KeyCommand::cancelMarquee);
  }
  if (std::optional<KeyDecision> decision = otherPageKey(event, situation)) {
    return *decision;
  }
  if (!situation.canAct) {
    return pass();
  }
  // Has to come before Shortcut::match, which knows no Ctrl+Z and would end in pass(). Standing
  // before the repeat check as well, a held Ctrl+Z keeps undoing.
  if (std::optional<bool> redo = historyMove(event)) {
    return consume(*redo ? KeyCommand::redo : KeyCommand::undo);
  }
  const std::optional<Shortcut::Match> match = Shortcut::match(event);
  if (!match) {
    return pass();
  }
  // Tested ahead of the repeat check, so in develop a held Tab is passed on too instead of being
  // swallowed.
  if (match->shortcut == Shortcut::sidebar && situation.developing) {
    return pass();
  }
  // Covers Shift with an arrow as well, so both moving and extending the selection repeat while
  // the key is held; Home and End do not.
  const bool arrow = match->key == Qt::Key_Left || match->key == Qt::Key_Right;
  if (event.isAutoRepeat() && !arrow) {
    return consume();
  }
  // Search, help and the sidebar are answered here, before a current photo is asked for, so they
  // also work when none is focused.
  switch (match->shortcut) {
  case Shortcut::copy:
  case Shortcut::paste:
  case Shortcut::info:
  case Shortcut::add:
  case Shortcut::catalog:
  case Shortcut::export_:
  case Shortcut::pages:
    return pass();
  case Shortcut::search:
    return situation.hasPhotos ? consume(KeyCommand::focusSearch) : pass();
  case Shortcut::help:
    return consume(KeyCommand::showShortcuts);
  case Shortcut::sidebar:
    return consume(KeyCommand::toggleSidebar);
  default:
    break;
  }
  return situation.hasCurrent ? photoKey(*match, situation) : pass();
}

} // namespace

KeyDecision decideKey(const QKeyEvent& event, const KeySituation& situation) {
  if (passesOn(event, situation)) {
    return pass();
  }
  // Cropping shuts out the library rules altogether: Escape then ends leveling or the crop and
  // does not cancel a running job, and Ctrl+Z is passed on.
  if (situation.cropping) {
    return cropKey(event, situation);
  }
  return libraryKey(event, situation);
}

} // namespace pelorin
