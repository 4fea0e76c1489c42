// Luminance unsharp-mask node.

#include "imaging/ops/filter/SharpenLuminance.hpp"

#include "imaging/ops/filter/GaussianKernel.hpp"

#include <vector>

namespace imaging {

namespace {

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
      const float* p = source.view().row(y);
      float* l = luma.data() + std::ptrdiff_t{y - region.y0} * width;
      for (int i = 0; i < width; ++i) {
        l[i] = 0.2126f * p[i * 4] + 0.7152f * p[i * 4 + 1] + 0.0722f * p[i * 4 + 2];
      }
    }
    const int rows = dst.rect.height();
    Scratch scratch(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    Scratch blurred(static_cast<std::size_t>(dst.rect.width()) * static_cast<std::size_t>(rows));
    blurPlane(luma.data(), width, rows, kernel_, scratch.data(), blurred.data());
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      const float* in = source.view().at(dst.rect.x0, y);
      const float* l = luma.data() + std::ptrdiff_t{y - region.y0} * width + halo_;
      const float* b = blurred.data() + std::ptrdiff_t{y - dst.rect.y0} * dst.rect.width();
      float* out = dst.row(y);
      for (int i = 0; i < dst.rect.width(); ++i) {
        const float delta = amount_ * (l[i] - b[i]);
        out[i * 4] = in[i * 4] + delta;
        out[i * 4 + 1] = in[i * 4 + 1] + delta;
        out[i * 4 + 2] = in[i * 4 + 2] + delta;
        out[i * 4 + 3] = in[i * 4 + 3];
      }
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
