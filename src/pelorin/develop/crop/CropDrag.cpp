#include "pelorin/develop/crop/CropDrag.hpp"

#include "pelorin/workspace/Adjustment.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <algorithm>
#include <cmath>

namespace pelorin {

using ostrel::CropGeometry;
using ostrel::Point;
using ostrel::Recipe;
using ostrel::Rect;

namespace {

constexpr double pi = 3.141592653589793;
// How far outside the box a press still grabs an edge, and the widest edge band, in points.
constexpr double grip = 12;
// The smallest box side in view points.
constexpr double smallestSide = 32;
// The shortest level line in view points.
constexpr double shortestLine = 8;

// The way graphics code tests a point: the minimum edges belong to the rectangle, the maximum
// edges do not.
bool holds(const Rect& rect, Point point) {
  return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() &&
         point.y < rect.maxY();
}

bool finite(Point point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

Recipe withAngle(const Recipe& recipe, double degrees) {
  Recipe turned = recipe;
  key(Adjustment::angle).set(turned, rounded(Adjustment::angle, degrees));
  return turned;
}

// The crop box moved so that the picture follows the pointer, stopping at the picture's edge.
Recipe panned(const CropDrag& drag, Point d) {
  const CropGeometry& geometry = drag.viewport.geometry;
  const Rect& frame = geometry.frame;
  const Point delta = geometry.sourceDelta(d.x, d.y);
  const Rect limits = geometry.centerLimits(frame.size);
  const double x = std::min(std::max(frame.midX() - delta.x, limits.origin.x),
                            limits.origin.x + limits.size.width);
  const double y = std::min(std::max(frame.midY() - delta.y, limits.origin.y),
                            limits.origin.y + limits.size.height);
  if (std::abs(x - frame.midX()) + std::abs(y - frame.midY()) <= 1e-7) {
    return drag.recipe;
  }
  const Rect moved = Rect::make(x - frame.size.width / 2, y - frame.size.height / 2,
                                frame.size.width, frame.size.height);
  return framing(drag.recipe, moved, geometry.size);
}

// The picture turned by the pointer's sweep around the box's centre.
Recipe rotated(const CropDrag& drag, Point point) {
  const Rect& rect = drag.viewport.rect;
  const Point center{rect.midX(), rect.midY()};
  const double a0 = std::atan2(drag.start.y - center.y, drag.start.x - center.x);
  const double a1 = std::atan2(point.y - center.y, point.x - center.x);
  const double delta = std::atan2(std::sin(a1 - a0), std::cos(a1 - a0));
  // No sweep keeps the recipe as it was, even an angle off the 0.01° grid.
  if (delta == 0) {
    return drag.recipe;
  }
  return withAngle(drag.recipe, drag.recipe.angle() + delta * 180 / pi);
}

// The picture straightened so that the drawn line becomes horizontal or vertical.
Recipe leveled(const CropDrag& drag, Point point, Point d) {
  if (std::hypot(point.x - drag.start.x, point.y - drag.start.y) < shortestLine) {
    return drag.recipe;
  }
  const double line = std::atan2(d.y, d.x) * 180 / pi;
  const double deviation = std::remainder(line, 90.0);
  return withAngle(drag.recipe, drag.recipe.angle() - deviation);
}

// The box with an edge or corner moved, as far as the picture and the smallest box allow.
Recipe resized(const CropDrag& drag, Point d, bool locked) {
  const CropGeometry& geometry = drag.viewport.geometry;
  const Rect& frame = geometry.frame;
  const double W = geometry.size.width;
  const double H = geometry.size.height;
  const double s = drag.viewport.scale;
  const int dx = drag.handle.dx;
  const int dy = drag.handle.dy;

  const double minW = std::min(std::max(smallestSide / s, W * smallestCropShare), frame.size.width);
  const double minH =
      std::min(std::max(smallestSide / s, H * smallestCropShare), frame.size.height);

  // Outward growth on each axis.
  double gx = d.x * dx;
  double gy = d.y * dy;
  if (locked) {
    const double rho = frame.size.width / frame.size.height;
    if (dx != 0 && dy != 0) {
      // The growth projected onto the box's diagonal.
      gy = (gy + gx * rho) / (rho * rho + 1);
      gx = rho * gy;
    } else if (dy == 0) {
      gy = gx / rho;
    } else {
      gx = gy * rho;
    }
  } else {
    if (dx != 0) {
      const double room = dx < 0 ? frame.minX() : W - frame.maxX();
      gx = std::max(std::min(room, gx), minW - frame.size.width);
    }
    if (dy != 0) {
      const double room = dy < 0 ? frame.minY() : H - frame.maxY();
      gy = std::max(std::min(room, gy), minH - frame.size.height);
    }
  }
  if (std::abs(gx) + std::abs(gy) <= 1e-7) {
    return drag.recipe;
  }

  // The box for a fraction u of the growth; its centre moves by half the signed growth, turned
  // into the picture's axes.
  const double cosine = std::cos(geometry.radians);
  const double sine = std::sin(geometry.radians);
  const auto box = [&](double u) {
    const double width = frame.size.width + gx * u;
    const double height = frame.size.height + gy * u;
    const double px = gx * dx * u / 2;
    const double py = gy * dy * u / 2;
    const double x = frame.midX() + px * cosine + py * sine;
    const double y = frame.midY() + py * cosine - px * sine;
    return Rect::make(x - width / 2, y - height / 2, width, height);
  };
  const auto acceptable = [&](const Rect& candidate) {
    return candidate.size.width >= minW && candidate.size.height >= minH &&
           geometry.contains(candidate);
  };

  Rect chosen = box(1);
  if (!acceptable(chosen)) {
    // The largest fraction of the growth that still fits.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 32; ++step) {
      const double u = (low + high) / 2;
      if (acceptable(box(u))) {
        low = u;
      } else {
        high = u;
      }
    }
    if (low <= 1e-8) {
      return drag.recipe;
    }
    chosen = box(low);
  }
  return framing(drag.recipe, chosen, geometry.size);
}

} // namespace

CropHandle CropViewport::target(Point point) const {
  const Rect reach = Rect::make(rect.minX() - grip, rect.minY() - grip, rect.width() + 2 * grip,
                                rect.height() + 2 * grip);
  if (!holds(reach, point)) {
    return CropHandle::rotate();
  }
  const double bandX = std::min(rect.width() / 3, grip);
  const double bandY = std::min(rect.height() / 3, grip);
  int horizontal = 0;
  if (std::abs(point.x - rect.minX()) <= bandX) {
    horizontal = -1;
  } else if (std::abs(point.x - rect.maxX()) <= bandX) {
    horizontal = 1;
  }
  if (std::abs(point.y - rect.minY()) <= bandY) {
    return CropHandle::resize(horizontal, -1);
  }
  if (std::abs(point.y - rect.maxY()) <= bandY) {
    return CropHandle::resize(horizontal, 1);
  }
  if (horizontal != 0) {
    return CropHandle::resize(horizontal, 0);
  }
  return holds(rect, point) ? CropHandle::pan() : CropHandle::rotate();
}

Recipe CropDrag::updated(Point point, bool locked) const {
  const double s = viewport.scale;
  const ostrel::Size size = viewport.geometry.size;
  if (!finite(point) || !finite(start) || !std::isfinite(s) || !(s > 0) ||
      !std::isfinite(size.width) || !std::isfinite(size.height) || !(size.width > 0) ||
      !(size.height > 0)) {
    return recipe;
  }
  // The pointer's movement in image pixels.
  const Point d{(point.x - start.x) / s, (point.y - start.y) / s};
  switch (handle.kind) {
  case CropHandle::Kind::pan:
    return panned(*this, d);
  case CropHandle::Kind::rotate:
    return rotated(*this, point);
  case CropHandle::Kind::level:
    return leveled(*this, point, d);
  case CropHandle::Kind::resize:
    return resized(*this, d, locked);
  }
  return recipe;
}

} // namespace pelorin
