#pragma once

// Plain two-dimensional value types for geometry in image or view units: a point, a size and a
// rectangle given by its origin and size, in frame coordinates (origin top-left, y down).
// Rectangles answer their edges and centre the way graphics code expects: minX is the smaller x
// edge even when a width is negative. (The engine's own rectangles are `imaging::Extent`, y up.)

#include <algorithm>

namespace ostrel {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  static Rect make(double x, double y, double width, double height) {
    return Rect{{x, y}, {width, height}};
  }

  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double midX() const { return origin.x + size.width / 2; }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double midY() const { return origin.y + size.height / 2; }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double width() const { return maxX() - minX(); }
  double height() const { return maxY() - minY(); }

  bool operator==(const Rect&) const = default;
};

} // namespace ostrel
