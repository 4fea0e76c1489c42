// Crop node: a narrower extent over the same input.

#include "imaging/ops/geometry/Crop.hpp"

namespace imaging {

namespace {

// Narrows an image by giving Node a smaller extent, while render passes the tile unchanged to the
// input.
class CropNode final : public Node {
public:
  CropNode(NodePtr input, const Extent& extent) : Node(extent), input_(std::move(input)) {}
  const NodePtr& input() const { return input_; }
  bool isRowwise() const override { return input_->isRowwise(); }

protected:
  void render(const TileView& dst) const override { input_->fill(dst); }

private:
  NodePtr input_;
};

bool contains(const Extent& outer, const Extent& inner) {
  return outer.isInfinite() || (outer.x <= inner.x && outer.y <= inner.y &&
                                outer.maxX() >= inner.maxX() && outer.maxY() >= inner.maxY());
}

} // namespace

Image cropped(const Image& input, const Extent& rect) {
  const Extent& extent = input.extent();
  // An empty image skips this shortcut and still gets a node.
  if (!extent.isEmpty() && contains(rect, extent)) {
    return input;
  }
  NodePtr source = input.node();
  // Stepping past one crop is enough, since its input was unwrapped the same way; the earlier
  // bounds survive in extent.
  if (const auto* crop = dynamic_cast<const CropNode*>(source.get())) {
    source = crop->input();
  }
  return Image(std::make_shared<CropNode>(source, extent.intersected(rect)));
}

} // namespace imaging
