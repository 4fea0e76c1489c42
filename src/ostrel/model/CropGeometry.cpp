/*
 * Fits a crop into a straightened image in one pass through the constructor: it orients the size,
 * shrinks the crop the insets ask for, moves its centre inwards and derives the whole-pixel frame.
 * The remaining methods answer questions about other boxes from the stored size and angle. They
 * share halfExtents with the constructor, so all of them agree on where a rotated box touches the
 * border.
 */
#include "ostrel/model/CropGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr double pi = 3.141592653589793;

} // namespace

CropGeometry::CropGeometry(Size inputSize, const Recipe& recipe) {
  const bool turned = recipe.rotation % 2 != 0;
  size = turned ? Size{inputSize.height, inputSize.width} : inputSize;
  // Must be set before halfExtents is called below, which reads it.
  radians = recipe.angle() * pi / 180;

  const double W = size.width;
  const double H = size.height;
  // Tilting either way needs the same room, so the sine loses its sign; the cosine keeps its own,
  // so these formulas count on less than a quarter turn.
  const double s = std::abs(std::sin(radians));
  const double c = std::cos(radians);

  // The crop the insets ask for, then scaled down until its rotated outline fits the image.
  const double w0 = W * (1 - recipe.left - recipe.right);
  const double h0 = H * (1 - recipe.top - recipe.bottom);
  const double cx0 = W * recipe.left + w0 / 2;
  const double cy0 = H * recipe.top + h0 / 2;
  const double kx = W / (c * w0 + s * h0);
  const double ky = H / (s * w0 + c * h0);
  // Equals the smallest of kx, ky and 1, so a crop is never enlarged. An uncropped 200 x 100 image
  // at 30 degrees gives kx 0.896 and ky 0.536, hence about 107.2 x 53.6.
  const double k = kx < 1 ? std::min(kx, ky) : std::min(ky, 1.0);
  const double w = w0 * k;
  const double h = h0 * k;

  // The centre moves inwards until no rotated corner leaves the image.
  const Size half = halfExtents({w, h});
  // The lower bound is applied last, so it wins if rounding makes the range slightly negative.
  const double cx = std::max(half.width, std::min(W - half.width, cx0));
  const double cy = std::max(half.height, std::min(H - half.height, cy0));
  frame = Rect::make(cx - w / 2, cy - h / 2, w, h);

  if (radians == 0) {
    // Opposite edges round on their own, so the frame matches the insets to the pixel.
    const double x = std::round(W * recipe.left);
    const double y = std::round(H * recipe.top);
    const double width = std::max(W - x - std::round(W * recipe.right), 1.0);
    const double height = std::max(H - y - std::round(H * recipe.bottom), 1.0);
    pixelFrame = Rect::make(x, y, width, height);
    return;
  }
  // Rounding down keeps the frame within the exact crop, except where the one-pixel minimum
  // applies; the centre stays, so the origin may be fractional.
  const double width = std::max(std::floor(w), 1.0);
  const double height = std::max(std::floor(h), 1.0);
  pixelFrame = Rect::make(cx - width / 2, cy - height / 2, width, height);
}

// A long, flat box can get narrower when rotated: 100 x 10 at 30 degrees spans 91.6. The maximum
// then keeps 100, so the unrotated box fits too.
Size CropGeometry::halfExtents(Size box) const {
  const double s = std::abs(std::sin(radians));
  const double c = std::cos(radians);
  return {std::max(box.width, box.width * c + box.height * s) / 2,
          std::max(box.height, box.height * c + box.width * s) / 2};
}

Rect CropGeometry::centerLimits(Size box) const {
  const Size half = halfExtents(box);
  return Rect::make(half.width, half.height, std::max(size.width - 2 * half.width, 0.0),
                    std::max(size.height - 2 * half.height, 0.0));
}

// The tolerance accepts boxes that touch the border and miss it only by floating-point error.
bool CropGeometry::contains(const Rect& rect) const {
  constexpr double tolerance = 0.0000001;
  const Size half = halfExtents({rect.width(), rect.height()});
  return half.width - tolerance <= rect.midX() &&
         rect.midX() <= size.width - half.width + tolerance &&
         half.height - tolerance <= rect.midY() &&
         rect.midY() <= size.height - half.height + tolerance;
}

// Rotates by the negative angle, so the sine keeps its sign here: at 30 degrees (1, 0) becomes
// (0.866, -0.5).
Point CropGeometry::sourceDelta(double dx, double dy) const {
  const double sine = std::sin(radians);
  const double cosine = std::cos(radians);
  return {dx * cosine + dy * sine, dy * cosine - dx * sine};
}

} // namespace ostrel
