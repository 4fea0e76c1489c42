// The fused chain node behind every per-pixel operation.

#include "imaging/PointOp.hpp"

#include "imaging/Interleaved.hpp"
#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

#include <cstring>

namespace imaging {

namespace {

using namespace interleaved;

// Interleaved RGBA to planes, eight pixels at a time; the padding past `width` becomes opaque
// black, so that it does not make an opaque row look translucent (see isOpaque).
IMAGING_VECTOR_CLONES
void splitRow(const float* __restrict row, int width, int padded, float* __restrict red,
              float* __restrict green, float* __restrict blue, float* __restrict alpha) {
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    Float8 r, g, b, a;
    split8(row + i * 4, r, g, b, a);
    store8(red + i, r);
    store8(green + i, g);
    store8(blue + i, b);
    store8(alpha + i, a);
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
    Float8 r, g, b, a;
    load8(r, red + i);
    load8(g, green + i);
    load8(b, blue + i);
    load8(a, alpha + i);
    join8(r, g, b, a, row + i * 4);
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
