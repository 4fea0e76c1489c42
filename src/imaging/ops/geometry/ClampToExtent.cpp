// Edge-repeating node.

#include "imaging/ops/geometry/ClampToExtent.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Answers requests anywhere in the plane from a finite input by clamping coordinates to inner_,
// the input's whole-pixel extent. A tile wholly inside goes straight to the input; otherwise
// render fetches the clamped region into a buffer and builds each row from it. Both steps use the
// same clamping, so the buffer holds each row that render looks up.
class ClampToExtentNode final : public Node {
public:
  explicit ClampToExtentNode(NodePtr input)
      : Node(Extent::infinite()), input_(std::move(input)), inner_(input_->pixelExtent()) {}

  bool isRowwise() const override { return input_->isRowwise(); }

  PixelRect regionOfInterest(int, const PixelRect& out) const override {
    // The end is exclusive, so the last pixel is clamped and 1 added back. With columns 0…9
    // inside, a request for 15…19 becomes column 9 alone, not an empty range.
    return {clampX(out.x0), clampY(out.y0), clampX(out.x1 - 1) + 1, clampY(out.y1 - 1) + 1};
  }

protected:
  void render(const TileView& dst) const override {
    if (inner_.contains(dst.rect)) {
      input_->fill(dst);
      return;
    }
    const PixelRect source = regionOfInterest(0, dst.rect);
    TileBuffer buffer(source);
    input_->fill(buffer.view());
    // Per row: the edge pixel repeated to the left, the inside copied, the edge repeated to the
    // right.
    const int left = std::clamp(inner_.x0, dst.rect.x0, dst.rect.x1);
    // Using left as the lower bound keeps the three spans in order when the tile misses the input:
    // with inside 0…9 and tile 15…19, left and right are both 15 and only the last repeat writes.
    const int right = std::clamp(inner_.x1, left, dst.rect.x1);
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      const float* from = buffer.view().row(clampY(y));
      float* to = dst.row(y);
      const auto repeat = [&](int x0, int x1, int column) {
        const float* p = from + std::ptrdiff_t{column - source.x0} * 4;
        for (int x = x0; x < x1; ++x) {
          std::memcpy(to + std::ptrdiff_t{x - dst.rect.x0} * 4, p, sizeof(float) * 4);
        }
      };
      repeat(dst.rect.x0, left, inner_.x0);
      if (right > left) {
        std::memcpy(to + std::ptrdiff_t{left - dst.rect.x0} * 4,
                    from + std::ptrdiff_t{left - source.x0} * 4,
                    sizeof(float) * 4 * static_cast<std::size_t>(right - left));
      }
      repeat(right, dst.rect.x1, inner_.x1 - 1);
    }
  }

private:
  int clampX(int x) const { return std::clamp(x, inner_.x0, inner_.x1 - 1); }
  int clampY(int y) const { return std::clamp(y, inner_.y0, inner_.y1 - 1); }

  NodePtr input_;
  PixelRect inner_;
};

} // namespace

Image clampedToExtent(const Image& input) {
  const Extent& extent = input.extent();
  // An empty extent has no pixel to repeat and would give std::clamp a reversed range.
  if (extent.isEmpty() || extent.isInfinite()) {
    return input;
  }
  return Image(std::make_shared<ClampToExtentNode>(input.node()));
}

} // namespace imaging
