#pragma once

// How every row of the sidebar looks, in one place: the navigation rows, the bottom commands and
// the rows of the source list are all painted by these functions, never built from child
// widgets, so a row costs nothing but its painting and can never take the keyboard focus.
//
// A row: symbol (16 wide), 8 apart from its title (one line, elided in the middle, medium
// weight when selected), and at the trailing end either "离线" in orange or a photo count, in the
// metadata font. 28 high, padded 8 on each side, on a rounded rectangle (radius 6) of the accent
// colour at 36 % when selected. A heading: 11 px semibold title in the secondary colour, 8 in
// from the leading edge, 20 high.

#include "pelorin/kit/Symbol.hpp"

#include <QFont>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <optional>

class QPainter;

namespace pelorin::SidebarRow {

inline constexpr qreal height = 28;
inline constexpr qreal padding = 8;
inline constexpr qreal symbolWidth = 16;
inline constexpr qreal spacing = 8;
inline constexpr qreal cornerRadius = 6;
inline constexpr qreal headingHeight = 20;
inline constexpr qreal headingInset = 8;
// The accent background of a selected row.
inline constexpr qreal selectedOpacity = 0.36;

struct Look {
  QString title;
  std::optional<Symbol> symbol;
  // Selected: the symbol turns white, the title medium weight and the count brighter.
  bool selected = false;
  // How far the selected background has faded in, 0 to 1 (it animates separately).
  qreal background = 0;
  std::optional<std::size_t> count;
  bool offline = false;
  bool enabled = true;
};

// The title fonts: the system font at 13 px, medium when selected.
QFont titleFont(bool selected);
QFont headingFont();

// "离线", and the count as a plain integer.
QString offlineText();
QString countText(std::size_t count);
// What a screen reader says for a count: the number followed by " 张照片".
QString countSpoken(std::size_t count);

// The width of the trailing mark (offline or count), 0 without one.
qreal trailingWidth(const Look& look);

// Paints the row into `rect` (28 high).
void paint(QPainter& painter, const QRectF& rect, const Look& look);
// Paints a heading into `rect` (20 high).
void paintHeading(QPainter& painter, const QRectF& rect, const QString& title);

} // namespace pelorin::SidebarRow
