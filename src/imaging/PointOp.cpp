// The fused chain node behind every per-pixel operation.

#include "imaging/PointOp.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <cstring>

namespace imaging {

namespace {

using Float4 = float __attribute__((vector_size(16)));

// Transposes four rows of four floats in place: four pixels become four channel quads and back.
IMAGING_INLINE inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
  using Int4 = int __attribute__((vector_size(16)));
#if defined(__clang__)
  const Float4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const Float4 t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const Float4 t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const Float4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
#else
  const Float4 t0 = __builtin_shuffle(a, b, Int4{0, 4, 1, 5});
  const Float4 t1 = __builtin_shuffle(c, d, Int4{0, 4, 1, 5});
  const Float4 t2 = __builtin_shuffle(a, b, Int4{2, 6, 3, 7});
  const Float4 t3 = __builtin_shuffle(c, d, Int4{2, 6, 3, 7});
  a = __builtin_shuffle(t0, t1, Int4{0, 1, 4, 5});
  b = __builtin_shuffle(t0, t1, Int4{2, 3, 6, 7});
  c = __builtin_shuffle(t2, t3, Int4{0, 1, 4, 5});
  d = __builtin_shuffle(t2, t3, Int4{2, 3, 6, 7});
#endif
}

// Interleaved RGBA to planes, four pixels at a time; the padding past `width` becomes opaque
// black, so that it does not make an opaque row look translucent (see isOpaque).
void split(const float* row, int width, const PixelPlanes& planes) {
  int i = 0;
  for (; i + 4 <= width; i += 4) {
    Float4 p[4];
    std::memcpy(p, row + i * 4, sizeof p);
    transpose(p[0], p[1], p[2], p[3]);
    std::memcpy(planes.red + i, &p[0], sizeof p[0]);
    std::memcpy(planes.green + i, &p[1], sizeof p[1]);
    std::memcpy(planes.blue + i, &p[2], sizeof p[2]);
    std::memcpy(planes.alpha + i, &p[3], sizeof p[3]);
  }
  for (; i < width; ++i) {
    planes.red[i] = row[i * 4];
    planes.green[i] = row[i * 4 + 1];
    planes.blue[i] = row[i * 4 + 2];
    planes.alpha[i] = row[i * 4 + 3];
  }
  for (; i < planes.padded; ++i) {
    planes.red[i] = planes.green[i] = planes.blue[i] = 0;
    planes.alpha[i] = 1;
  }
}

void join(const PixelPlanes& planes, int width, float* row) {
  int i = 0;
  for (; i + 4 <= width; i += 4) {
    Float4 p[4];
    std::memcpy(&p[0], planes.red + i, sizeof p[0]);
    std::memcpy(&p[1], planes.green + i, sizeof p[1]);
    std::memcpy(&p[2], planes.blue + i, sizeof p[2]);
    std::memcpy(&p[3], planes.alpha + i, sizeof p[3]);
    transpose(p[0], p[1], p[2], p[3]);
    std::memcpy(row + i * 4, p, sizeof p);
  }
  for (; i < width; ++i) {
    row[i * 4] = planes.red[i];
    row[i * 4 + 1] = planes.green[i];
    row[i * 4 + 2] = planes.blue[i];
    row[i * 4 + 3] = planes.alpha[i];
  }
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
