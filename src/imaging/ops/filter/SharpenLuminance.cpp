// Luminance unsharp-mask node.

#include "imaging/ops/filter/SharpenLuminance.hpp"

#include "imaging/Vectorize.hpp"
#include "imaging/ops/filter/GaussianKernel.hpp"

#include <vector>

namespace imaging {

namespace {

IMAGING_VECTOR_CLONES
void luminance(const float* __restrict p, int width, float* __restrict l) {
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    l[i] = 0.2126f * p[i * 4] + 0.7152f * p[i * 4 + 1] + 0.0722f * p[i * 4 + 2];
  });
}

// The colour moved by amount × (luminance − blurred luminance); alpha unchanged.
IMAGING_VECTOR_CLONES
void sharpen(const float* __restrict in, const float* __restrict l, const float* __restrict b,
             int width, float amount, float* __restrict out) {
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    const float delta = amount * (l[i] - b[i]);
    out[i * 4] = in[i * 4] + delta;
    out[i * 4 + 1] = in[i * 4 + 1] + delta;
    out[i * 4 + 2] = in[i * 4 + 2] + delta;
    out[i * 4 + 3] = in[i * 4 + 3];
  });
}

class SharpenLuminanceNode final : public Node {
public:
  SharpenLuminanceNode(NodePtr input, double sharpness, double radius)
      : Node(input->extent()), input_(std::move(input)), amount_(static_cast<float>(sharpness)),
        kernel_(gaussianKernel(radius)), halo_(static_cast<int>(kernel_.size() / 2)) {}

  PixelRect regionOfInterest(int, const PixelRect& out) const override {
    return out.outset(halo_, halo_);
  }

protected:
  void render(const TileView& dst) const override {
    const PixelRect region = regionOfInterest(0, dst.rect);
    TileBuffer source(region);
    input_->fill(source.view());
    const int width = region.width(), height = region.height();
    Scratch luma(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = region.y0; y < region.y1; ++y) {
      luminance(source.view().row(y), width, luma.data() + std::ptrdiff_t{y - region.y0} * width);
    }
    const int rows = dst.rect.height();
    Scratch scratch(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    Scratch blurred(static_cast<std::size_t>(dst.rect.width()) * static_cast<std::size_t>(rows));
    blurPlane(luma.data(), width, rows, kernel_, scratch.data(), blurred.data());
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      const float* in = source.view().at(dst.rect.x0, y);
      const float* l = luma.data() + std::ptrdiff_t{y - region.y0} * width + halo_;
      const float* b = blurred.data() + std::ptrdiff_t{y - dst.rect.y0} * dst.rect.width();
      sharpen(in, l, b, dst.rect.width(), amount_, dst.row(y));
    }
  }

private:
  NodePtr input_;
  float amount_;
  std::vector<float> kernel_;
  int halo_;
};

} // namespace

Image sharpenLuminance(const Image& input, double sharpness, double radius) {
  if (sharpness == 0 || !(radius > 0)) {
    return input;
  }
  return Image(std::make_shared<SharpenLuminanceNode>(input.node(), sharpness, radius));
}

} // namespace imaging
