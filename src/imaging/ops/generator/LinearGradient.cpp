// The gradient generator node (rowwise: each row is computed on its own).

#include "imaging/ops/generator/LinearGradient.hpp"

#include <algorithm>

namespace imaging {

namespace {

// Fills tiles with a two-colour ramp that needs no input image. The constructor turns the points
// into a scaled direction and the colours into a premultiplied start and difference, and render
// then only projects each pixel centre and mixes. Nothing changes after construction, so tiles can
// be rendered in any order.
class LinearGradientNode final : public Node {
public:
  LinearGradientNode(const Point& p0, const Point& p1, const Color& c0, const Color& c1)
      : Node(Extent::infinite()), p0_(p0) {
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    const double length2 = dx * dx + dy * dy;
    // Dividing by the squared length makes the dot product in render equal t directly: from (0, 0)
    // to (4, 0), ux_ is 0.25 and the pixel at x = 1 gets 1.5 · 0.25 = 0.375.
    ux_ = length2 > 0 ? dx / length2 : 0;
    uy_ = length2 > 0 ? dy / length2 : 0;
    degenerate_ = !(length2 > 0);
    const float a[4] = {c0.red * c0.alpha, c0.green * c0.alpha, c0.blue * c0.alpha, c0.alpha};
    const float b[4] = {c1.red * c1.alpha, c1.green * c1.alpha, c1.blue * c1.alpha, c1.alpha};
    for (int c = 0; c < 4; ++c) {
      from_[c] = a[c];
      delta_[c] = b[c] - a[c];
    }
  }

  bool isRowwise() const override { return true; }

protected:
  void render(const TileView& dst) const override {
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      float* row = dst.row(y);
      // The y term is constant along a row.
      const double along = (y + 0.5 - p0_.y) * uy_;
      for (int x = dst.rect.x0; x < dst.rect.x1; ++x) {
        const double projected = (x + 0.5 - p0_.x) * ux_ + along;
        const float t = degenerate_ ? 1.0f : static_cast<float>(std::clamp(projected, 0.0, 1.0));
        float* p = row + std::ptrdiff_t{x - dst.rect.x0} * 4;
        for (int c = 0; c < 4; ++c) {
          p[c] = from_[c] + delta_[c] * t;
        }
      }
    }
  }

private:
  Point p0_;
  double ux_ = 0, uy_ = 0;
  bool degenerate_ = false;
  float from_[4]{}, delta_[4]{};
};

} // namespace

Image linearGradient(const Point& point0, const Point& point1, const Color& color0,
                     const Color& color1) {
  return Image(std::make_shared<LinearGradientNode>(point0, point1, color0, color1));
}

} // namespace imaging
