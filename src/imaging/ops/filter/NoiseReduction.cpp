// 3 × 3 lightness-guided smoothing node.

#include "imaging/ops/filter/NoiseReduction.hpp"

#include "imaging/Interleaved.hpp"
#include "imaging/Scratch.hpp"
#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

// GCC vector type: eight lanes (two SSE registers in the baseline clone, one AVX register in
// the AVX2 clone); it needs no auto-vectoriser. Loaded and stored with memcpy through
// references, since a function passing it by value would change its ABI by clone.
using interleaved::Float8;
constexpr int lanes = 8;

IMAGING_INLINE inline void load(Float8& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

IMAGING_INLINE inline void store(float* p, const Float8& v) {
  std::memcpy(p, &v, sizeof v);
}

// One input row as planes (red, green, blue, alpha and the lightness L), each `padded` floats:
// plane index j is pixel column x0 − 1 + j. The kernel reads all nine neighbours of eight
// output pixels from three such rows with plain vector loads.
struct PlaneRow {
  static constexpr int planes = 5;
  float* plane[planes];
};

// Splits `width` interleaved pixels into the row's planes and works out their lightness (the
// square root of the luminance, negative luminance counting as 0); the padding past the width
// becomes zero.
IMAGING_VECTOR_CLONES
void splitRow(const float* __restrict p, int width, int padded, float* __restrict r,
              float* __restrict g, float* __restrict b, float* __restrict a, float* __restrict l) {
  int i = 0;
  for (; i + lanes <= width; i += lanes) {
    Float8 red, green, blue, opacity;
    interleaved::split8(p + i * 4, red, green, blue, opacity);
    store(r + i, red);
    store(g + i, green);
    store(b + i, blue);
    store(a + i, opacity);
  }
  for (; i < width; ++i) {
    r[i] = p[i * 4];
    g[i] = p[i * 4 + 1];
    b[i] = p[i * 4 + 2];
    a[i] = p[i * 4 + 3];
  }
  for (i = width; i < padded; ++i) {
    r[i] = g[i] = b[i] = a[i] = 0;
  }
  forEachIndex(padded, [&](int i) IMAGING_INLINE {
    const float luminance = 0.2126f * r[i] + 0.7152f * g[i] + 0.0722f * b[i];
    l[i] = std::sqrt(luminance > 0 ? luminance : 0.0f);
  });
}

struct Settings {
  float inverseLevel;
  bool smoothing;
  float sharpness;
};

// One output row of `width` pixels from the rows below, at and above it. For eight pixels at a
// time every sum stays in registers over the nine neighbours, which are added in the order of
// the formula (row by row, left to right), each as
//   w = s · max(0, 1 − |L_q − L_p| / level) (s alone for the centre or without smoothing),
//   Σw += w, smooth += w · q, blur += s · q;
// then out = (smooth / Σw or p) + sharpness · edge · (p − blur / 16), written interleaved.
// Without sharpening the blur is not summed: its term is sharpness 0 times a finite value.
template <bool sharpening>
IMAGING_INLINE inline void filterRowWith(const PlaneRow* rows, int width, const Settings& set,
                                         float* __restrict out) {
  static constexpr float spatial[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  for (int i = 0; i < width; i += lanes) {
    Float8 lp, lq, q, pixel;
    load(lp, rows[1].plane[4] + i + 1);
    Float8 total{}, smooth[4]{}, blur[4]{};
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
      const PlaneRow& row = rows[k / 3];
      const int at = i + k % 3;
      const float s = spatial[k];
      load(lq, row.plane[4] + at);
      const Float8 difference = lq - lp;
      const Float8 distance = difference < 0 ? -difference : difference;
      const Float8 similarity = 1.0f - distance * set.inverseLevel;
      const Float8 ranged = s * (similarity > 0 ? similarity : 0.0f);
      const Float8 w = set.smoothing && k != 4 ? ranged : Float8{} + s;
      total += w;
#pragma GCC unroll 4
      for (int c = 0; c < 4; ++c) {
        load(q, row.plane[c] + at);
        smooth[c] += w * q;
        if constexpr (sharpening) {
          blur[c] += s * q;
        }
      }
    }
    const Float8 edge = set.smoothing ? 1.0f - (total - 4.0f) / 12.0f : Float8{} + 1.0f;
    const Float8 boost = set.sharpness * edge;
    const Float8 inverse = 1.0f / total;
    Float8 result[4];
    for (int c = 0; c < 4; ++c) {
      load(pixel, rows[1].plane[c] + i + 1);
      const Float8 base = set.smoothing ? smooth[c] * inverse : pixel;
      if constexpr (sharpening) {
        result[c] = base + boost * (pixel - blur[c] * (1.0f / 16.0f));
      } else {
        result[c] = base;
      }
    }
    const int count = width - i < lanes ? width - i : lanes;
    if (count == lanes) {
      interleaved::join8(result[0], result[1], result[2], result[3], out + i * 4);
      continue;
    }
    for (int j = 0; j < count; ++j) {
      for (int c = 0; c < 4; ++c) {
        out[(i + j) * 4 + c] = result[c][j];
      }
    }
  }
}

IMAGING_VECTOR_CLONES
void filterRow(const PlaneRow* rows, int width, Settings settings, float* __restrict out) {
  const Settings set = settings; // a local copy cannot alias the pixels
  if (set.sharpness != 0) {
    filterRowWith<true>(rows, width, set, out);
  } else {
    filterRowWith<false>(rows, width, set, out);
  }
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
    const int outWidth = dst.rect.width();
    // Planes reach eight floats past the last output block's last neighbour.
    const int padded = (outWidth + lanes - 1) / lanes * lanes + lanes;
    // Three rows of planes, reused as the window moves up: row y + 1 replaces row y − 2.
    Scratch storage(static_cast<std::size_t>(padded) * PlaneRow::planes * 3);
    PlaneRow ring[3];
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < PlaneRow::planes; ++c) {
        ring[k].plane[c] = storage.data() + (k * PlaneRow::planes + c) * std::ptrdiff_t{padded};
      }
    }
    const auto split = [&](int y) {
      const PlaneRow& row = ring[(y - region.y0) % 3];
      splitRow(in.row(y), width, padded, row.plane[0], row.plane[1], row.plane[2], row.plane[3],
               row.plane[4]);
    };
    split(region.y0);
    split(region.y0 + 1);
    const Settings settings{inverseLevel_, smoothing_, sharpness_};
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      split(y + 1);
      const PlaneRow rows[3] = {ring[(y - 1 - region.y0) % 3], ring[(y - region.y0) % 3],
                                ring[(y + 1 - region.y0) % 3]};
      filterRow(rows, outWidth, settings, dst.row(y));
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
