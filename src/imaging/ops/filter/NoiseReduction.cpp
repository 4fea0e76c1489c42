// 3 × 3 lightness-guided smoothing node.

#include "imaging/ops/filter/NoiseReduction.hpp"

#include <cmath>
#include <vector>

namespace imaging {

namespace {

class NoiseReductionNode final : public Node {
public:
  NoiseReductionNode(NodePtr input, double noiseLevel, double sharpness)
      : Node(input->extent()), input_(std::move(input)),
        inverseLevel_(noiseLevel > 0 ? static_cast<float>(1 / noiseLevel) : 0.0f),
        smoothing_(noiseLevel > 0), sharpness_(static_cast<float>(sharpness)) {}

  PixelRect regionOfInterest(int, const PixelRect& out) const override { return out.outset(1, 1); }

protected:
  void render(const TileView& dst) const override {
    const PixelRect region = regionOfInterest(0, dst.rect);
    TileBuffer source(region);
    const TileView& in = source.view();
    input_->fill(in);
    const int width = region.width();
    std::vector<float> light(static_cast<std::size_t>(width) *
                             static_cast<std::size_t>(region.height()));
    for (int y = region.y0; y < region.y1; ++y) {
      const float* p = in.row(y);
      float* l = light.data() + std::ptrdiff_t{y - region.y0} * width;
      for (int i = 0; i < width; ++i) {
        const float luminance =
            0.2126f * p[i * 4] + 0.7152f * p[i * 4 + 1] + 0.0722f * p[i * 4 + 2];
        l[i] = std::sqrt(luminance > 0 ? luminance : 0.0f);
      }
    }
    static constexpr float spatial[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      float* out = dst.row(y);
      for (int x = dst.rect.x0; x < dst.rect.x1; ++x) {
        const std::ptrdiff_t centre = std::ptrdiff_t{y - region.y0} * width + (x - region.x0);
        const float lp = light[static_cast<std::size_t>(centre)];
        float smooth[4] = {0, 0, 0, 0}, blur[4] = {0, 0, 0, 0};
        float total = 0;
        for (int k = 0; k < 9; ++k) {
          const int dx = k % 3 - 1, dy = k / 3 - 1;
          const float* q = in.at(x + dx, y + dy);
          const float lq =
              light[static_cast<std::size_t>(centre + std::ptrdiff_t{dy} * width + dx)];
          float w = spatial[k];
          if (smoothing_) {
            const float similarity = 1.0f - std::fabs(lq - lp) * inverseLevel_;
            w = k == 4 ? w : w * (similarity > 0 ? similarity : 0.0f);
          }
          total += w;
          for (int c = 0; c < 4; ++c) {
            smooth[c] += w * q[c];
            blur[c] += spatial[k] * q[c];
          }
        }
        const float* p = in.at(x, y);
        float* o = out + std::ptrdiff_t{x - dst.rect.x0} * 4;
        const float edge = smoothing_ ? 1.0f - (total - 4.0f) / 12.0f : 1.0f;
        const float boost = sharpness_ * edge;
        for (int c = 0; c < 4; ++c) {
          const float base = smoothing_ ? smooth[c] / total : p[c];
          o[c] = base + boost * (p[c] - blur[c] * (1.0f / 16.0f));
        }
      }
    }
  }

private:
  NodePtr input_;
  float inverseLevel_;
  bool smoothing_;
  float sharpness_;
};

} // namespace

Image noiseReduction(const Image& input, double noiseLevel, double sharpness) {
  if (!(noiseLevel > 0) && sharpness == 0) {
    return input;
  }
  return Image(std::make_shared<NoiseReductionNode>(input.node(), noiseLevel, sharpness));
}

} // namespace imaging
