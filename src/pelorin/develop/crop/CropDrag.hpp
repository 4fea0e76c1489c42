#pragma once

// The geometry of one mouse drag on the crop canvas: where the crop box lies in the view, which
// gesture a press starts, and the recipe a drag in progress produces. On the canvas the mouse
// drags the picture under the box (pan), an edge or a corner of the box (resize), turns the
// picture by dragging outside the box (rotate) or, with the level tool, straightens along a drawn
// line (level). Nothing here draws or keeps state between calls.
//
// The canvas keeps the box upright, centred and fitted to the view, so dragging inside the box
// moves the picture under it: the box's centre in image coordinates moves against the pointer.
// View coordinates are in points with y growing downward; image coordinates are pixels of the
// picture after its quarter turns, y growing downward.

#include "ostrel/model/CropGeometry.hpp"
#include "ostrel/model/Geometry.hpp"
#include "ostrel/model/Models.hpp"

namespace pelorin {

// The gesture a press starts.
struct CropHandle {
  enum class Kind { resize, pan, rotate, level };
  Kind kind = Kind::pan;
  // For `resize`: which edges move, -1 the left or top edge, 1 the right or bottom edge, 0 that
  // axis stays. A corner moves both.
  int dx = 0;
  int dy = 0;

  static CropHandle resize(int dx, int dy) { return {Kind::resize, dx, dy}; }
  static CropHandle pan() { return {Kind::pan, 0, 0}; }
  static CropHandle rotate() { return {Kind::rotate, 0, 0}; }
  static CropHandle level() { return {Kind::level, 0, 0}; }

  bool operator==(const CropHandle&) const = default;
};

// Where the crop box lies in the view.
struct CropViewport {
  // The picture's geometry: size after the quarter turns, straightening angle and crop box.
  ostrel::CropGeometry geometry;
  // View points per image pixel.
  double scale = 1;
  // The crop box in view coordinates.
  ostrel::Rect rect;

  // The gesture a press at `point` starts: an edge or corner within 12 points of it (a third of
  // the box at most), panning inside the box, rotating outside. Never `level`: the canvas picks
  // that when the level tool is armed.
  CropHandle target(ostrel::Point point) const;
};

// One drag from mouse-down to its current point.
struct CropDrag {
  CropViewport viewport; // at mouse-down
  ostrel::Point start;   // the mouse-down point, in view coordinates
  ostrel::Recipe recipe; // the recipe at mouse-down
  CropHandle handle;

  // The recipe for the drag so far, always derived from `recipe`, so a drag back to its start
  // gives `recipe` again. `locked` keeps the box's ratio while resizing (an aspect preset is
  // chosen or Shift is held). Resizing keeps the box at least 32 points and 2 % of the image on
  // each axis and inside the straightened picture; panning stops at the picture's edge. A
  // non-finite point, scale or image size leaves `recipe` as it is.
  ostrel::Recipe updated(ostrel::Point point, bool locked) const;
};

} // namespace pelorin
