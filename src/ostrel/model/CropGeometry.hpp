#pragma once

// Turns a recipe's quarter turns, straighten angle and crop insets, together with the pixel size
// of a decoded image, into the exact crop rectangle and the whole-pixel frame the renderer cuts.
// This is the one home of these formulas: the renderer and the crop editor both use it. When the
// photo is straightened, the crop box shrinks until its rotated outline fits the image and its
// centre moves inwards, so a valid recipe never shows empty corners.
//
// All coordinates are in the image after the quarter turns, with the origin at its top-left
// corner and y growing downwards.

#include "ostrel/model/Geometry.hpp"
#include "ostrel/model/Models.hpp"

namespace ostrel {

struct CropGeometry {
  // The input size after the quarter turns (width and height swapped for odd turns).
  Size size;
  // The straighten angle in radians, 0 when the recipe has none.
  double radians = 0;
  // The exact crop before rotation: its size after fitting, centred on the crop centre.
  Rect frame;
  // The crop as the renderer cuts it. For whole-number input sizes its width and height are
  // whole numbers of at least 1: the output size in pixels before any scaling.
  Rect pixelFrame;

  // From the decoded image's size in pixels (before quarter turns) and a recipe. Never fails.
  CropGeometry(Size inputSize, const Recipe& recipe);

  // The range of allowed centres of a box of this size: the origin is the smallest centre and
  // the size the free range, never negative.
  Rect centerLimits(Size box) const;

  // Whether the rectangle, rotated by the angle about its centre, lies inside the image (with a
  // tolerance of 1e-7 image units).
  bool contains(const Rect& rect) const;

  // A movement (dx, dy) expressed in the crop box's own, rotated axes.
  Point sourceDelta(double dx, double dy) const;

private:
  // Half the width and height of the upright box that holds a box of this size when rotated.
  Size halfExtents(Size box) const;
};

} // namespace ostrel
