// The fused chain node behind every per-pixel operation.

#include "imaging/PointOp.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <cstring>

namespace imaging {

namespace {

using Float8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));

// Transposes the four 4 × 4 blocks held in the low halves of a … d, and those in the high
// halves, in place (shuffles that stay within each half, one instruction each in AVX2).
IMAGING_INLINE inline void transposeHalves(Float8& a, Float8& b, Float8& c, Float8& d) {
  const Float8 t0 = __builtin_shuffle(a, b, Int8{0, 8, 1, 9, 4, 12, 5, 13});
  const Float8 t1 = __builtin_shuffle(c, d, Int8{0, 8, 1, 9, 4, 12, 5, 13});
  const Float8 t2 = __builtin_shuffle(a, b, Int8{2, 10, 3, 11, 6, 14, 7, 15});
  const Float8 t3 = __builtin_shuffle(c, d, Int8{2, 10, 3, 11, 6, 14, 7, 15});
  a = __builtin_shuffle(t0, t1, Int8{0, 1, 8, 9, 4, 5, 12, 13});
  b = __builtin_shuffle(t0, t1, Int8{2, 3, 10, 11, 6, 7, 14, 15});
  c = __builtin_shuffle(t2, t3, Int8{0, 1, 8, 9, 4, 5, 12, 13});
  d = __builtin_shuffle(t2, t3, Int8{2, 3, 10, 11, 6, 7, 14, 15});
}

// Eight interleaved pixels are four vectors of two pixels each (p0 | p1, p2 | p3, …); the
// transposed halves hold a channel's values in the order 0 2 4 6 1 3 5 7.
constexpr Int8 fromHalves = {0, 4, 1, 5, 2, 6, 3, 7};
constexpr Int8 toHalves = {0, 2, 4, 6, 1, 3, 5, 7};

// Through references: a vector passed or returned by value would change the ABI by clone.
IMAGING_INLINE inline void load8(Float8& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

IMAGING_INLINE inline void store8(float* p, const Float8& v) {
  std::memcpy(p, &v, sizeof v);
}

// Interleaved RGBA to planes, eight pixels at a time; the padding past `width` becomes opaque
// black, so that it does not make an opaque row look translucent (see isOpaque).
IMAGING_VECTOR_CLONES
void splitRow(const float* __restrict row, int width, int padded, float* __restrict red,
              float* __restrict green, float* __restrict blue, float* __restrict alpha) {
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    const float* p = row + i * 4;
    Float8 r, g, b, a;
    load8(r, p);
    load8(g, p + 8);
    load8(b, p + 16);
    load8(a, p + 24);
    transposeHalves(r, g, b, a);
    store8(red + i, __builtin_shuffle(r, fromHalves));
    store8(green + i, __builtin_shuffle(g, fromHalves));
    store8(blue + i, __builtin_shuffle(b, fromHalves));
    store8(alpha + i, __builtin_shuffle(a, fromHalves));
  }
  for (; i < width; ++i) {
    red[i] = row[i * 4];
    green[i] = row[i * 4 + 1];
    blue[i] = row[i * 4 + 2];
    alpha[i] = row[i * 4 + 3];
  }
  for (; i < padded; ++i) {
    red[i] = green[i] = blue[i] = 0;
    alpha[i] = 1;
  }
}

IMAGING_VECTOR_CLONES
void joinRow(const float* __restrict red, const float* __restrict green,
             const float* __restrict blue, const float* __restrict alpha, int width,
             float* __restrict row) {
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    Float8 p0, p1, p2, p3;
    load8(p0, red + i);
    load8(p1, green + i);
    load8(p2, blue + i);
    load8(p3, alpha + i);
    p0 = __builtin_shuffle(p0, toHalves);
    p1 = __builtin_shuffle(p1, toHalves);
    p2 = __builtin_shuffle(p2, toHalves);
    p3 = __builtin_shuffle(p3, toHalves);
    transposeHalves(p0, p1, p2, p3);
    float* p = row + i * 4;
    store8(p, p0);
    store8(p + 8, p1);
    store8(p + 16, p2);
    store8(p + 24, p3);
  }
  for (; i < width; ++i) {
    row[i * 4] = red[i];
    row[i * 4 + 1] = green[i];
    row[i * 4 + 2] = blue[i];
    row[i * 4 + 3] = alpha[i];
  }
}

void split(const float* row, int width, const PixelPlanes& planes) {
  splitRow(row, width, planes.padded, planes.red, planes.green, planes.blue, planes.alpha);
}

void join(const PixelPlanes& planes, int width, float* row) {
  joinRow(planes.red, planes.green, planes.blue, planes.alpha, width, row);
}

// Whether every alpha of the planes is 1: then dividing by alpha and multiplying by it change
// no bit, and both are left out (most rows of a photo are opaque).
IMAGING_INLINE inline bool isOpaque(const PixelPlanes& planes) {
  const float* __restrict alpha = planes.alpha;
  int translucent[PixelBlock::size] = {};
  for (int i = 0; i < planes.padded; i += PixelBlock::size) {
    for (int j = 0; j < PixelBlock::size; ++j) {
      translucent[j] |= alpha[i + j] != 1.0f;
    }
  }
  int any = 0;
  for (int j = 0; j < PixelBlock::size; ++j) {
    any |= translucent[j];
  }
  return any == 0;
}

// From one of the three concrete forms to another: to straight linear colours first (divide by
// alpha, or decode), then on to the wanted form (encode, or multiply by alpha). The curves go a
// plane at a time (their table lookups stay vector code so), alpha in one pass over blocks.
IMAGING_VECTOR_CLONES
void convert(const PixelPlanes& planes, PixelForm from, PixelForm to, const SrgbCurveTables& t) {
  const bool unpremultiply = from == PixelForm::premultiplied;
  const bool premultiply = to == PixelForm::premultiplied;
  if (from == PixelForm::encoded) {
    decodePlanes(planes, t);
  }
  if ((unpremultiply || premultiply) && !isOpaque(planes)) {
    forEachBlock(planes, [unpremultiply](PixelBlock& k, int) IMAGING_INLINE {
      if (unpremultiply) {
        unpremultiplyBlock(k);
      } else {
        premultiplyBlock(k);
      }
    });
  }
  if (to == PixelForm::encoded) {
    encodePlanes(planes, t);
  }
}

// The form a stage runs in when the chain holds `current`.
PixelForm formFor(const PointStage& stage, PixelForm current) {
  const PixelForm wanted = stage.form();
  if (wanted != PixelForm::linear) {
    return wanted;
  }
  return current == PixelForm::encoded ? PixelForm::straight : current;
}

} // namespace

IMAGING_VECTOR_CLONES
void applyMatrix(const FloatMatrix3& fm, const PixelPlanes& planes) {
  const FloatMatrix3 m = fm; // a local copy cannot alias the pixels
  forEachBlock(planes, [&m](PixelBlock& k, int) IMAGING_INLINE {
    for (int j = 0; j < PixelBlock::size; ++j) {
      const float r = k.r[j], g = k.g[j], b = k.b[j];
      k.r[j] = m.m[0] * r + m.m[1] * g + m.m[2] * b;
      k.g[j] = m.m[3] * r + m.m[4] * g + m.m[5] * b;
      k.b[j] = m.m[6] * r + m.m[7] * g + m.m[8] * b;
    }
  });
}

PointChain::PointChain(NodePtr input, std::vector<PointStagePtr> stages)
    : Node(input->extent()), input_(std::move(input)), stages_(std::move(stages)) {}

// Four planes for rows of `width` pixels, from the thread's pool: the same memory for every row
// and tile the thread renders.
struct PointChain::RowPlanes {
  Scratch scratch;
  PixelPlanes planes;

  explicit RowPlanes(int width)
      : scratch(std::size_t{4} * static_cast<std::size_t>(PixelPlanes::paddedWidth(width))) {
    const int padded = PixelPlanes::paddedWidth(width);
    planes = {scratch.data(), scratch.data() + padded, scratch.data() + 2 * padded,
              scratch.data() + 3 * padded, padded};
  }
};

void PointChain::applyStages(const TileView& pixels, std::size_t first) const {
  const RowPlanes rows(pixels.rect.width());
  runRows(pixels, first, rows.planes);
}

void PointChain::runRows(const TileView& pixels, std::size_t first,
                         const PixelPlanes& planes) const {
  const int width = pixels.rect.width();
  const SrgbCurveTables& tables = srgbCurveTables();
  for (int y = pixels.rect.y0; y < pixels.rect.y1; ++y) {
    float* row = pixels.row(y);
    split(row, width, planes);
    PixelForm current = PixelForm::premultiplied;
    for (std::size_t k = first; k < stages_.size(); ++k) {
      const PixelForm form = formFor(*stages_[k], current);
      if (form != current) {
        convert(planes, current, form, tables);
        current = form;
      }
      stages_[k]->apply(planes, pixels.rect.x0, y);
    }
    if (current != PixelForm::premultiplied) {
      convert(planes, current, PixelForm::premultiplied, tables);
    }
    join(planes, width, row);
  }
}

void PointChain::render(const TileView& dst) const {
  if (!input_->isRowwise()) {
    input_->fill(dst);
    applyStages(dst);
    return;
  }
  const RowPlanes rows(dst.rect.width());
  for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
    const TileView row = dst.sub({dst.rect.x0, y, dst.rect.x1, y + 1});
    input_->fill(row);
    runRows(row, 0, rows.planes);
  }
}

PointStage::~PointStage() = default;

Image applyPointStage(const Image& input, PointStagePtr stage) {
  if (const auto* chain = dynamic_cast<const PointChain*>(input.node().get())) {
    auto stages = chain->stages();
    stages.push_back(std::move(stage));
    return Image(std::make_shared<PointChain>(chain->input(), std::move(stages)));
  }
  return Image(std::make_shared<PointChain>(input.node(), std::vector{std::move(stage)}));
}

} // namespace imaging
