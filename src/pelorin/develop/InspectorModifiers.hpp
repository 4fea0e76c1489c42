#pragma once

// How the inspector controls read the held modifier keys. The design's Option is Alt here, its
// Command and Control are Ctrl and Meta. A fine drag accepts Shift besides Alt, because many
// window managers keep Alt-drag for moving windows.

#include "pelorin/workspace/Adjustment.hpp"

#include <Qt>

namespace pelorin {

// Command or Control held: the key is left to the default handling.
inline bool commandOrControl(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

// The modifiers of a key step: Alt a tenth, Shift ten times.
inline StepModifiers stepModifiers(Qt::KeyboardModifiers modifiers) {
  return {.option = bool(modifiers & Qt::AltModifier),
          .shift = bool(modifiers & Qt::ShiftModifier)};
}

// Held at a slider press: the whole drag is fine and the press does not jump.
inline bool fineDrag(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::AltModifier | Qt::ShiftModifier);
}

} // namespace pelorin
