// 3 × 3 lightness-guided smoothing node.

#include "imaging/ops/filter/NoiseReduction.hpp"

#include "imaging/Scratch.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// One output row, built from the nine neighbour rows in turn so that every loop runs over
// contiguous arrays: the sums of the weights, of the weighted pixels and of the blur.
struct RowSums {
  float* weight; // per pixel: Σ w_q
  float* smooth; // per channel: Σ w_q · q
  float* blur;   // per channel: Σ s_q · q
};

IMAGING_VECTOR_CLONES
void accumulate(const float* __restrict q, const float* __restrict lq, const float* __restrict lp,
                int width, float spatial, float inverseLevel, bool smoothing, bool centreTap,
                float* __restrict weight, float* __restrict smooth, float* __restrict blur,
                float* __restrict w) {
  const bool ranged = smoothing && !centreTap;
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    const float similarity = 1.0f - std::fabs(lq[i] - lp[i]) * inverseLevel;
    const float r = spatial * (similarity > 0 ? similarity : 0.0f);
    w[i] = ranged ? r : spatial;
    weight[i] += w[i];
  });
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    for (int c = 0; c < 4; ++c) {
      smooth[i * 4 + c] += w[i] * q[i * 4 + c];
    }
  });
  forEachIndex(width * 4, [&](int i) IMAGING_INLINE { blur[i] += spatial * q[i]; });
}

IMAGING_VECTOR_CLONES
void finish(const float* __restrict p, const float* __restrict weight,
            const float* __restrict smooth, const float* __restrict blur, int width,
            float sharpness, bool smoothing, float* __restrict out) {
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    const float total = weight[i];
    const float edge = smoothing ? 1.0f - (total - 4.0f) / 12.0f : 1.0f;
    const float boost = sharpness * edge;
    const float inverse = 1.0f / total;
    for (int c = 0; c < 4; ++c) {
      const int j = i * 4 + c;
      const float base = smoothing ? smooth[j] * inverse : p[j];
      out[j] = base + boost * (p[j] - blur[j] * (1.0f / 16.0f));
    }
  });
}

// The square root of each pixel's luminance (negative luminance counts as 0).
IMAGING_VECTOR_CLONES
void lightness(const float* __restrict p, int width, float* __restrict l) {
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    const float luminance = 0.2126f * p[i * 4] + 0.7152f * p[i * 4 + 1] + 0.0722f * p[i * 4 + 2];
    l[i] = std::sqrt(luminance > 0 ? luminance : 0.0f);
  });
}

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
    Scratch light(static_cast<std::size_t>(width) * static_cast<std::size_t>(region.height()));
    for (int y = region.y0; y < region.y1; ++y) {
      lightness(in.row(y), width, light.data() + std::ptrdiff_t{y - region.y0} * width);
    }
    static constexpr float spatial[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    const int outWidth = dst.rect.width();
    Scratch sums(static_cast<std::size_t>(outWidth) * 10);
    const RowSums row{sums.data(), sums.data() + outWidth, sums.data() + outWidth * 5};
    Scratch weights(static_cast<std::size_t>(outWidth));
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      std::fill(sums.data(), sums.data() + sums.size(), 0.0f);
      const float* lp =
          light.data() + std::ptrdiff_t{y - region.y0} * width + (dst.rect.x0 - region.x0);
      for (int k = 0; k < 9; ++k) {
        const int dx = k % 3 - 1, dy = k / 3 - 1;
        const float* q = in.at(dst.rect.x0 + dx, y + dy);
        const float* lq = lp + std::ptrdiff_t{dy} * width + dx;
        accumulate(q, lq, lp, outWidth, spatial[k], inverseLevel_, smoothing_, k == 4, row.weight,
                   row.smooth, row.blur, weights.data());
      }
      finish(in.at(dst.rect.x0, y), row.weight, row.smooth, row.blur, outWidth, sharpness_,
             smoothing_, dst.row(y));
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
