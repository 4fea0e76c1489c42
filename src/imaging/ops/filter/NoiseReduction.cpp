// 3 × 3 lightness-guided smoothing node.

#include "imaging/ops/filter/NoiseReduction.hpp"

#include "imaging/Scratch.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

// One output row, built from the nine neighbour rows in turn so that every loop runs over
// contiguous arrays: the sums of the weights, of the weighted pixels and of the blur.
struct RowSums {
  float* weight; // per pixel: Σ w_q
  float* smooth; // per channel: Σ w_q · q
  float* blur;   // per channel: Σ s_q · q
};

// GCC vector types: eight lanes (two SSE registers in the baseline clone, one AVX register in
// the AVX2 clone) and one pixel; they need no auto-vectoriser. Loaded and stored with memcpy in
// the kernels themselves, since a function passing them by value would change its ABI by clone.
using Float8 = float __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));

IMAGING_VECTOR_CLONES
void accumulate(const float* __restrict q, const float* __restrict lq, const float* __restrict lp,
                int width, float spatial, float inverseLevel, bool smoothing, bool centreTap,
                float* __restrict weight, float* __restrict smooth, float* __restrict blur,
                float* __restrict w) {
  const bool ranged = smoothing && !centreTap;
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    Float8 a, b, total;
    std::memcpy(&a, lq + i, sizeof a);
    std::memcpy(&b, lp + i, sizeof b);
    std::memcpy(&total, weight + i, sizeof total);
    const Float8 difference = a - b;
    const Float8 distance = difference < 0 ? -difference : difference;
    const Float8 similarity = 1.0f - distance * inverseLevel;
    const Float8 r = spatial * (similarity > 0 ? similarity : 0.0f);
    const Float8 weights = ranged ? r : Float8{} + spatial;
    total += weights;
    std::memcpy(w + i, &weights, sizeof weights);
    std::memcpy(weight + i, &total, sizeof total);
  }
  for (; i < width; ++i) {
    const float similarity = 1.0f - std::fabs(lq[i] - lp[i]) * inverseLevel;
    const float r = spatial * (similarity > 0 ? similarity : 0.0f);
    w[i] = ranged ? r : spatial;
    weight[i] += w[i];
  }
  for (int k = 0; k < width; ++k) {
    Float4 pixel, sum;
    std::memcpy(&pixel, q + k * 4, sizeof pixel);
    std::memcpy(&sum, smooth + k * 4, sizeof sum);
    sum += w[k] * pixel;
    std::memcpy(smooth + k * 4, &sum, sizeof sum);
  }
  const int n = width * 4; // whole pixels: a multiple of four
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    Float8 pixels, sum;
    std::memcpy(&pixels, q + j, sizeof pixels);
    std::memcpy(&sum, blur + j, sizeof sum);
    sum += spatial * pixels;
    std::memcpy(blur + j, &sum, sizeof sum);
  }
  for (; j < n; ++j) {
    blur[j] += spatial * q[j];
  }
}

IMAGING_VECTOR_CLONES
void finish(const float* __restrict p, const float* __restrict weight,
            const float* __restrict smooth, const float* __restrict blur, int width,
            float sharpness, bool smoothing, float* __restrict out) {
  for (int i = 0; i < width; ++i) {
    const float total = weight[i];
    const float edge = smoothing ? 1.0f - (total - 4.0f) / 12.0f : 1.0f;
    const float boost = sharpness * edge;
    const float inverse = 1.0f / total;
    Float4 pixel, smoothed, blurred;
    std::memcpy(&pixel, p + i * 4, sizeof pixel);
    std::memcpy(&smoothed, smooth + i * 4, sizeof smoothed);
    std::memcpy(&blurred, blur + i * 4, sizeof blurred);
    const Float4 base = smoothing ? smoothed * inverse : pixel;
    const Float4 result = base + boost * (pixel - blurred * (1.0f / 16.0f));
    std::memcpy(out + i * 4, &result, sizeof result);
  }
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
