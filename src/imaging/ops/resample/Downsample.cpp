// Box pre-shrink plus separable Lanczos-3 reduction.

#include "imaging/ops/resample/Downsample.hpp"

#include "imaging/LanczosKernel.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imaging {

namespace {

// The input region of one output part stays below this many pixels (16 MB of floats).
constexpr std::int64_t maxInputArea = std::int64_t{1} << 20;

// The reduction along one axis: shrink factor k, then Lanczos-3 by the residual factor r.
struct Axis {
  // Input pixels averaged into one shrunk pixel along this axis; 1 means no box step.
  int shrink = 1;
  // Set only for a scale of exactly 1, where output and shrunk indices coincide and the Lanczos
  // pass is replaced by a copy.
  bool identity = false;
  LanczosAxis lanczos{1};

  Axis() = default;
  explicit Axis(double scale) {
    identity = scale == 1;
    // For scales up to 0.5 this leaves a residual above 0.25 and at most 0.5, so the Lanczos
    // window stays bounded however small the scale is. Scale 0.15 gives floor(3.33) = 3 and a
    // residual of 0.45; scale 0.7 gives shrink 1 and stays 0.7.
    shrink = std::max(1, static_cast<int>(std::floor(1 / (2 * scale))));
    lanczos = LanczosAxis(scale * shrink);
  }

  // First and one-past-last shrunk index used by output o.
  int first(int o) const { return lanczos.first(o); }
  int last(int o) const { return lanczos.last(o); }

  // Normalised weights of output o, for shrunk indices first(o) … last(o) − 1.
  void weights(int o, std::vector<float>& w) const {
    const int a = first(o), b = last(o);
    w.resize(static_cast<std::size_t>(b - a));
    lanczos.weights(o, a, b, w.data());
  }
};

// Works back from the output: shrunkRegion finds the shrunk pixels a part needs, shrinkInto
// averages them from the input, and renderPart filters them down the columns and then along the
// rows.
class DownsampleNode final : public Node {
public:
  DownsampleNode(NodePtr input, double sx, double sy)
      : Node(AffineTransform::scale(sx, sy).apply(input->extent())), input_(std::move(input)),
        x_(sx), y_(sy) {}

  // Shrunk-grid region needed for an output region.
  PixelRect shrunkRegion(const PixelRect& out) const {
    auto range = [](const Axis& a, int o0, int o1, int& s0, int& s1) {
      if (a.identity) {
        s0 = o0;
        s1 = o1;
        return;
      }
      // The first output sets the start and the last one, o1 − 1, the end, so the range must not
      // be empty.
      s0 = a.first(o0);
      s1 = a.last(o1 - 1);
    };
    PixelRect s;
    range(x_, out.x0, out.x1, s.x0, s.x1);
    range(y_, out.y0, out.y1, s.y0, s.y1);
    return s;
  }

  PixelRect regionOfInterest(int, const PixelRect& out) const override {
    const PixelRect s = shrunkRegion(out);
    return PixelRect{s.x0 * x_.shrink, s.y0 * y_.shrink, s.x1 * x_.shrink, s.y1 * y_.shrink}
        .intersected(input_->pixelExtent());
  }

protected:
  void render(const TileView& dst) const override {
    forEachBoundedPart(
        dst.rect, maxInputArea,
        [this](const PixelRect& r) {
          // Not cut to the input's extent, unlike regionOfInterest, because shrinkInto requests
          // whole boxes even where they reach past it.
          const PixelRect s = shrunkRegion(r);
          return PixelRect{s.x0 * x_.shrink, s.y0 * y_.shrink, s.x1 * x_.shrink, s.y1 * y_.shrink};
        },
        [&](const PixelRect& part) { renderPart(dst.sub(part)); });
  }

private:
  // The shrunk-grid pixels of region s: box means of the input.
  void shrinkInto(const PixelRect& s, const TileView& shrunk) const {
    const int kx = x_.shrink, ky = y_.shrink;
    // With no box step the shrunk grid is the input grid, so the input renders straight into the
    // buffer.
    if (kx == 1 && ky == 1) {
      input_->fill(shrunk);
      return;
    }
    const PixelRect source{s.x0 * kx, s.y0 * ky, s.x1 * kx, s.y1 * ky};
    // Pull a band of ky input rows at a time and average it into one shrunk row.
    TileBuffer band(PixelRect{source.x0, 0, source.x1, ky});
    Scratch sums(static_cast<std::size_t>(source.width()) * 4);
    const float norm = 1.0f / static_cast<float>(kx * ky);
    for (int sy = s.y0; sy < s.y1; ++sy) {
      TileView view = band.view();
      // Relabels the same memory as the next ky input rows, so each fill overwrites the band
      // before.
      view.rect = {source.x0, sy * ky, source.x1, sy * ky + ky};
      input_->fill(view);
      // The rows are summed first and the kx columns of a block afterwards, so the sums must
      // restart for each shrunk row.
      std::fill(sums.data(), sums.data() + sums.size(), 0.0f);
      for (int r = 0; r < ky; ++r) {
        const float* row = view.row(sy * ky + r);
        for (std::size_t i = 0; i < sums.size(); ++i) {
          sums[i] += row[i];
        }
      }
      float* out = shrunk.row(sy);
      for (int sx = s.x0; sx < s.x1; ++sx) {
        // Equals (sx − s.x0) · kx pixels into the band: with kx = 3 and s.x0 = 4, shrunk pixel 5
        // starts at 15 − 12 = 3.
        const float* block = sums.data() + std::ptrdiff_t{sx * kx - source.x0} * 4;
        for (int c = 0; c < 4; ++c) {
          float total = 0;
          for (int k = 0; k < kx; ++k) {
            total += block[k * 4 + c];
          }
          out[std::ptrdiff_t{sx - s.x0} * 4 + c] = total * norm;
        }
      }
    }
  }

  void renderPart(const TileView& dst) const {
    const PixelRect s = shrunkRegion(dst.rect);
    TileBuffer shrunk(s);
    shrinkInto(s, shrunk.view());

    // Vertical pass: output rows × shrunk columns.
    TileBuffer columns(PixelRect{s.x0, dst.rect.y0, s.x1, dst.rect.y1});
    const std::size_t width = static_cast<std::size_t>(s.width()) * 4;
    std::vector<float> w;
    for (int oy = dst.rect.y0; oy < dst.rect.y1; ++oy) {
      float* out = columns.view().row(oy);
      // Here s has the same rows as the tile, so oy is a valid row in both buffers.
      if (y_.identity) {
        std::copy_n(shrunk.view().row(oy), width, out);
        continue;
      }
      y_.weights(oy, w);
      const int first = y_.first(oy);
      const float* row0 = shrunk.view().row(first);
      // The first row is written rather than added, so the buffer needs no clearing beforehand.
      for (std::size_t i = 0; i < width; ++i) {
        out[i] = row0[i] * w[0];
      }
      for (std::size_t k = 1; k < w.size(); ++k) {
        const float* row = shrunk.view().row(first + static_cast<int>(k));
        const float wk = w[k];
        for (std::size_t i = 0; i < width; ++i) {
          out[i] += row[i] * wk;
        }
      }
    }

    // Horizontal pass.
    if (x_.identity) {
      // The shrunk columns are then the tile's own, and only the row layout may differ.
      for (int oy = dst.rect.y0; oy < dst.rect.y1; ++oy) {
        std::copy_n(columns.view().at(dst.rect.x0, oy),
                    static_cast<std::size_t>(dst.rect.width()) * 4, dst.row(oy));
      }
      return;
    }
    // Weights depend on the column alone, so they are worked out once per part and reused for each
    // row.
    std::vector<std::vector<float>> weights(static_cast<std::size_t>(dst.rect.width()));
    for (int ox = dst.rect.x0; ox < dst.rect.x1; ++ox) {
      x_.weights(ox, weights[static_cast<std::size_t>(ox - dst.rect.x0)]);
    }
    for (int oy = dst.rect.y0; oy < dst.rect.y1; ++oy) {
      const float* in = columns.view().row(oy);
      float* out = dst.row(oy);
      for (int ox = dst.rect.x0; ox < dst.rect.x1; ++ox) {
        const auto& wx = weights[static_cast<std::size_t>(ox - dst.rect.x0)];
        // s.x0 is the first index of the leftmost output, so the offset starts at 0 there and
        // wx[k] pairs with shrunk pixel first(ox) + k.
        const float* p = in + std::ptrdiff_t{x_.first(ox) - s.x0} * 4;
        float acc[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < wx.size(); ++k) {
          for (int c = 0; c < 4; ++c) {
            acc[c] += p[k * 4 + c] * wx[k];
          }
        }
        std::copy_n(acc, 4, out + std::ptrdiff_t{ox - dst.rect.x0} * 4);
      }
    }
  }

  NodePtr input_;
  Axis x_, y_;
};

} // namespace

Image downsampled(const Image& input, double scaleX, double scaleY) {
  // Written as negations so that a scale that is not a number also gives the empty image.
  if (!(scaleX > 0) || !(scaleY > 0)) {
    return Image();
  }
  if (scaleX == 1 && scaleY == 1) {
    return input;
  }
  // Enlarging on either axis sends both to the bilinear path: 0.5 by 2 does not use the Lanczos
  // filter at all.
  if (scaleX > 1 || scaleY > 1) {
    return transformed(input, AffineTransform::scale(scaleX, scaleY));
  }
  return Image(std::make_shared<DownsampleNode>(input.node(), scaleX, scaleY));
}

Image transformed(const Image& input, const AffineTransform& t, bool highQualityDownsample) {
  const bool axisAligned = t.b == 0 && t.c == 0;
  // Mirroring, rotation, skew and enlargement fall back to plain bilinear sampling.
  if (!highQualityDownsample || !axisAligned || !(t.a > 0 && t.a <= 1 && t.d > 0 && t.d <= 1)) {
    return transformed(input, t);
  }
  // The scale comes first, so tx and ty are in output pixels. Whole-pixel offsets then only
  // relabel coordinates, while a fractional one adds a bilinear resampling.
  return transformed(downsampled(input, t.a, t.d), AffineTransform::translation(t.tx, t.ty));
}

} // namespace imaging
