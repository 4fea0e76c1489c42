// Source-over compositing node.

#include "imaging/ops/composite/SourceOver.hpp"

namespace imaging {

namespace {

// Renders the background straight into the destination, then lays the foreground over it in place,
// limited to the part of the tile that meets the foreground's pixel extent, so a tile outside it
// needs no foreground buffer or render.
class SourceOverNode final : public Node {
public:
  SourceOverNode(NodePtr foreground, NodePtr background)
      : Node(foreground->extent().united(background->extent())), foreground_(std::move(foreground)),
        background_(std::move(background)) {}

  bool isRowwise() const override { return foreground_->isRowwise() && background_->isRowwise(); }

protected:
  void render(const TileView& dst) const override {
    background_->fill(dst);
    const PixelRect over = dst.rect.intersected(foreground_->pixelExtent());
    if (over.isEmpty()) {
      return;
    }
    TileBuffer foreground(over);
    foreground_->fill(foreground.view());
    for (int y = over.y0; y < over.y1; ++y) {
      const float* fg = foreground.view().row(y);
      float* out = dst.at(over.x0, y);
      for (int i = 0; i < over.width(); ++i) {
        // Premultiplied foreground is added unscaled: a value of 0.3 with alpha 0.5 over 0.8 gives
        // 0.3 + 0.8·0.5 = 0.7.
        const float keep = 1.0f - fg[i * 4 + 3];
        for (int c = 0; c < 4; ++c) {
          out[i * 4 + c] = fg[i * 4 + c] + out[i * 4 + c] * keep;
        }
      }
    }
  }

private:
  NodePtr foreground_, background_;
};

} // namespace

Image sourceOver(const Image& foreground, const Image& background) {
  return Image(std::make_shared<SourceOverNode>(foreground.node(), background.node()));
}

} // namespace imaging
