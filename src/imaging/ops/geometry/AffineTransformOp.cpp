// Bilinear resampling under an affine map, in parts small enough to bound memory.

#include "imaging/ops/geometry/AffineTransformOp.hpp"

#include "imaging/Vectorize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

constexpr std::int64_t maxInputArea = std::int64_t{1} << 21;

// Four floats in one SIMD register (GCC/Clang vector extension): one pixel. The arithmetic is
// the same, lane by lane, as the scalar edge path below.
using Float4 = float __attribute__((vector_size(16)));
using Int8 = int __attribute__((vector_size(32)));

IMAGING_INLINE inline Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

double snap(double v) {
  const double r = std::nearbyint(v);
  return std::fabs(v - r) < 1e-9 ? r : v;
}

// Where the output pixels (x0 + k, y) for k below count sample the input: the input pixel to
// the lower left of the sample position and the weights towards its neighbours. Computed for a
// row at a time so the double-precision mapping runs as vector code; the columns' terms a·x and
// b·x come from `across` (acrossColumns), the same products for every row.
IMAGING_VECTOR_CLONES
void samplePositions(const AffineTransform& m, const double* __restrict across, int count, int y,
                     int* __restrict column, int* __restrict row, float* __restrict wx,
                     float* __restrict wy) {
  const double c = m.c, d = m.d, tx = m.tx, ty = m.ty;
  const double yc = y + 0.5;
  const double cy = c * yc, dy = d * yc;
  const double* __restrict ax = across;
  const double* __restrict bx = across + count;
  forEachIndex(count, [&](int k) IMAGING_INLINE {
    // As a·x + c·y + tx − 0.5, summed in that order.
    const double u = snap(ax[k] + cy + tx - 0.5);
    const double v = snap(bx[k] + dy + ty - 0.5);
    const double fu = std::floor(u), fv = std::floor(v);
    column[k] = static_cast<int>(std::clamp(fu, -2.0e9, 2.0e9));
    row[k] = static_cast<int>(std::clamp(fv, -2.0e9, 2.0e9));
    wx[k] = static_cast<float>(u - fu);
    wy[k] = static_cast<float>(v - fv);
  });
}

// a·x and then b·x at the centres of the columns x0 … x0 + count − 1, into across.
IMAGING_VECTOR_CLONES
void acrossColumns(const AffineTransform& m, int x0, int count, double* __restrict across) {
  const double a = m.a, b = m.b;
  forEachIndex(count, [&](int k) IMAGING_INLINE {
    const double xc = (x0 + k) + 0.5;
    across[k] = a * xc;
    across[count + k] = b * xc;
  });
}

// One output pixel from taps of which some fall outside the buffer (they count as transparent
// black): the arithmetic of the vector path, one channel at a time.
[[gnu::noinline]] void sampleAtEdge(const TileView& in, int i, int j, float wx, float wy,
                                    float* p) {
  const float zero[4] = {0, 0, 0, 0};
  auto at = [&](int xi, int yi) -> const float* {
    if (xi < in.rect.x0 || xi >= in.rect.x1 || yi < in.rect.y0 || yi >= in.rect.y1) {
      return zero;
    }
    return in.at(xi, yi);
  };
  const float *a = at(i, j), *b = at(i + 1, j), *c = at(i, j + 1), *d = at(i + 1, j + 1);
  for (int k = 0; k < 4; ++k) {
    const float bottom = a[k] + (b[k] - a[k]) * wx;
    const float top = c[k] + (d[k] - c[k]) * wx;
    p[k] = bottom + (top - bottom) * wy;
  }
}

// The pixel (p + k) of a row from the buffer's four neighbours at `a` and one row up.
IMAGING_INLINE inline void lerp(const float* a, std::ptrdiff_t stride, float wx, float wy,
                                float* p) {
  const float* c = a + stride;
  const Float4 pa = load4(a), pb = load4(a + 4), pc = load4(c), pd = load4(c + 4);
  const Float4 bottom = pa + (pb - pa) * wx;
  const Float4 top = pc + (pd - pc) * wx;
  const Float4 result = bottom + (top - bottom) * wy;
  std::memcpy(p, &result, sizeof result);
}

// A row of output pixels from their sample positions. First, as vector code, where each
// pixel's lower left neighbour is in the buffer (−1 where a neighbour is not: the buffer holds
// at most 2^23 floats); then one vector lerp per pixel, in a loop with nothing else in it when
// every pixel has its four neighbours, as most rows do.
IMAGING_VECTOR_CLONES
void sampleRow(const TileView& in, const int* __restrict column, const int* __restrict row,
               const float* __restrict wx, const float* __restrict wy, int width,
               int* __restrict offset, float* __restrict out) {
  const PixelRect rect = in.rect;
  const int stride = static_cast<int>(in.stride);
  // Eight at a time in integer vectors (as scalar code the tests become branches); −1 in a
  // lane of `inside` where the pixel's neighbours are all in the buffer.
  Int8 outsideLanes{};
  int k0 = 0;
  for (; k0 + 8 <= width; k0 += 8) {
    Int8 i, j;
    std::memcpy(&i, column + k0, sizeof i);
    std::memcpy(&j, row + k0, sizeof j);
    const Int8 inside = (i >= rect.x0) & (i + 1 < rect.x1) & (j >= rect.y0) & (j + 1 < rect.y1);
    const Int8 at = (j - rect.y0) * stride + (i - rect.x0) * 4;
    const Int8 result = at | ~inside;
    std::memcpy(offset + k0, &result, sizeof result);
    outsideLanes |= ~inside;
  }
  int outside = 0;
  for (int lane = 0; lane < 8; ++lane) {
    outside |= outsideLanes[lane];
  }
  for (int k = k0; k < width; ++k) {
    const int i = column[k], j = row[k];
    const bool inside = (i >= rect.x0) & (i + 1 < rect.x1) & (j >= rect.y0) & (j + 1 < rect.y1);
    outside |= inside ? 0 : 1;
    offset[k] = inside ? (j - rect.y0) * stride + (i - rect.x0) * 4 : -1;
  }
  const float* const pixels = in.pixels;
  if (outside == 0) {
    for (int k = 0; k < width; ++k) {
      lerp(pixels + offset[k], in.stride, wx[k], wy[k], out + std::ptrdiff_t{k} * 4);
    }
    return;
  }
  for (int k = 0; k < width; ++k) {
    float* p = out + std::ptrdiff_t{k} * 4;
    if (offset[k] >= 0) {
      lerp(pixels + offset[k], in.stride, wx[k], wy[k], p);
    } else {
      sampleAtEdge(in, column[k], row[k], wx[k], wy[k], p);
    }
  }
}

class AffineNode final : public Node {
public:
  AffineNode(NodePtr input, const AffineTransform& t)
      : Node(t.apply(input->extent())), input_(std::move(input)), inverse_(t.inverted()) {}

  PixelRect regionOfInterest(int, const PixelRect& out) const override {
    // The pixel squares map back into this box; bilinear taps reach one pixel further.
    const Extent squares{double(out.x0), double(out.y0), double(out.width()), double(out.height())};
    Extent back = inverse_.apply(squares);
    back = {back.x - 1.5, back.y - 1.5, back.width + 3, back.height + 3};
    return PixelRect::covering(back).intersected(input_->pixelExtent());
  }

protected:
  void render(const TileView& dst) const override {
    forEachBoundedPart(
        dst.rect, maxInputArea, [this](const PixelRect& r) { return regionOfInterest(0, r); },
        [&](const PixelRect& part) { renderPart(dst.sub(part)); });
  }

private:
  void renderPart(const TileView& dst) const {
    const PixelRect source = regionOfInterest(0, dst.rect);
    if (source.isEmpty()) {
      dst.clear();
      return;
    }
    TileBuffer buffer(source);
    const TileView& in = buffer.view();
    input_->fill(in);
    const int width = dst.rect.width();
    // Five int or float arrays, then two of doubles (two floats each) for the columns' terms.
    Scratch positions(std::size_t{9} * static_cast<std::size_t>(width) + 1);
    auto* column = reinterpret_cast<int*>(positions.data());
    auto* row = column + width;
    float* wx = positions.data() + 2 * width;
    float* wy = wx + width;
    auto* offset = reinterpret_cast<int*>(wy + width);
    auto* across = reinterpret_cast<double*>(positions.data() + 5 * width + (width & 1));
    acrossColumns(inverse_, dst.rect.x0, width, across);
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      samplePositions(inverse_, across, width, y, column, row, wx, wy);
      sampleRow(in, column, row, wx, wy, width, offset, dst.row(y));
    }
  }

  NodePtr input_;
  AffineTransform inverse_;
};

// Whole-pixel translations only relabel coordinates: the input renders straight into the
// output's memory.
class TranslationNode final : public Node {
public:
  TranslationNode(NodePtr input, int dx, int dy)
      : Node(AffineTransform::translation(dx, dy).apply(input->extent())), input_(std::move(input)),
        dx_(dx), dy_(dy) {}

  bool isRowwise() const override { return input_->isRowwise(); }
  PixelRect regionOfInterest(int, const PixelRect& out) const override {
    return {out.x0 - dx_, out.y0 - dy_, out.x1 - dx_, out.y1 - dy_};
  }

protected:
  void render(const TileView& dst) const override {
    input_->fill(TileView{regionOfInterest(0, dst.rect), dst.pixels, dst.stride});
  }

private:
  NodePtr input_;
  int dx_, dy_;
};

bool isWholePixelTranslation(const AffineTransform& t) {
  return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == std::nearbyint(t.tx) &&
         t.ty == std::nearbyint(t.ty) && std::fabs(t.tx) < PixelRect::limit / 2 &&
         std::fabs(t.ty) < PixelRect::limit / 2;
}

} // namespace

Image transformed(const Image& input, const AffineTransform& transform) {
  if (transform.isIdentity()) {
    return input;
  }
  if (transform.determinant() == 0 || !std::isfinite(transform.determinant())) {
    return Image();
  }
  if (isWholePixelTranslation(transform)) {
    return Image(std::make_shared<TranslationNode>(input.node(), static_cast<int>(transform.tx),
                                                   static_cast<int>(transform.ty)));
  }
  return Image(std::make_shared<AffineNode>(input.node(), transform));
}

} // namespace imaging
