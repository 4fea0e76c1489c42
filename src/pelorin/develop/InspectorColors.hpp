#pragma once

// The named colours the inspector controls paint with: text styles and the system colours of
// the temperature and tint tracks. The application is dark only, so these are the dark values.

#include <QColor>

namespace pelorin::InspectorColors {

QColor primary();      // text of a value that is set, titles of edited parameters
QColor secondary();    // text of a value at 0, titles of parameters at 0
QColor disabledText(); // text of a disabled control
QColor accent();       // selection and keyboard focus
QColor blue();         // the cool end of the temperature track
QColor yellow();       // the warm end of the temperature track
QColor green();        // the green end of the tint track
QColor lightGrey();    // the neutral middle of the temperature and tint tracks

} // namespace pelorin::InspectorColors
