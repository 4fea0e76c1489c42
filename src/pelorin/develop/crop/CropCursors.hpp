#pragma once

// The pointer shapes of the crop canvas that the desktop has no standard shape for: turning the
// picture, and resizing the box from a corner along either diagonal. Each is drawn from our own
// symbol drawing, white over a soft black shadow, 26 × 26 points with the hot spot at its centre
// (13, 13), at the device pixels of the screen it is shown on, so it stays sharp at every
// device-pixel ratio. A cursor is made once per shape and ratio and then shared.

#include "pelorin/kit/Symbol.hpp"

#include <QCursor>
#include <QImage>

namespace pelorin::CropCursors {

// The cursor's side and its hot spot, in points.
inline constexpr int side = 26;
inline constexpr int hotSpot = 13;

// The picture of a symbol cursor at `devicePixelRatio`: side × ratio device pixels, carrying the
// ratio.
QImage picture(Symbol symbol, qreal devicePixelRatio);

// The cursor of a symbol, made once per symbol and ratio (GUI thread only).
const QCursor& symbolCursor(Symbol symbol, qreal devicePixelRatio);

// Turning the picture (dragging outside the box).
const QCursor& turning(qreal devicePixelRatio);
// Resizing from the top-left or bottom-right corner.
const QCursor& diagonal(qreal devicePixelRatio);
// Resizing from the top-right or bottom-left corner.
const QCursor& opposite(qreal devicePixelRatio);

} // namespace pelorin::CropCursors
