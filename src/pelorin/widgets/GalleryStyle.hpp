#pragma once

// The shared look of the galleries and the library browser: the dark canvas and four fonts,
// each made once on first use (after the application object exists).

#include <QColor>
#include <QFont>

namespace pelorin::GalleryStyle {

// The dark background: sRGB white level 0.1, opaque.
QColor canvas();
// Small secondary texts (counts, bylines, dates): the system font at 11 px, digits of equal width.
const QFont& metadata();
// Titles in page headers, panels and cards: the system font at 16 px, semibold.
const QFont& sectionTitle();
// Titles on the cards of the square and the cloud gallery: the system font at 13 px, medium.
const QFont& photoTitle();
// A page's large title: the system font at 20 px, semibold.
const QFont& viewTitle();

} // namespace pelorin::GalleryStyle
