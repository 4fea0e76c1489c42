#pragma once

// Every colour the application paints, in one place. The application is dark only; the named
// colours are the dark-appearance values, and the text styles are white at falling opacity so
// that they read the same over any of the dark surfaces.

#include <QColor>
#include <QPalette>

namespace pelorin::Palette {

// Surfaces.
QColor canvas();  // The galleries' and the library's background: sRGB white level 0.1, opaque.
QColor window();  // Window chrome, sidebars and sheets.
QColor field();   // Text fields, lists and other inset surfaces.
QColor control(); // Push buttons and other raised controls.
QColor settingsSheet(); // The settings sheet: sRGB white level 0.135, opaque.

// Text and symbol styles, from the most to the least prominent.
QColor primary();
QColor secondary();
QColor tertiary();
QColor quaternary();
QColor disabledText();
QColor placeholder();

// Named colours.
QColor accent();
QColor red();
QColor orange();
QColor yellow();
QColor green();
QColor cyan();
QColor blue();
QColor purple();

// The pointer-over highlight behind buttons, rows and cells: white at 7 %.
QColor hover();

// The Qt palette of the whole application, made from the colours above.
QPalette application();

} // namespace pelorin::Palette
