// The fused chain node behind every per-pixel operation.

#include "imaging/PointOp.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

namespace imaging {

namespace {

// Interleaved RGBA to planes; the padding past `width` becomes transparent black.
IMAGING_VECTOR_CLONES
void split(const float* __restrict row, int width, float* __restrict red, float* __restrict green,
           float* __restrict blue, float* __restrict alpha, int padded) {
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    red[i] = row[i * 4];
    green[i] = row[i * 4 + 1];
    blue[i] = row[i * 4 + 2];
    alpha[i] = row[i * 4 + 3];
  });
  for (int i = width; i < padded; ++i) {
    red[i] = green[i] = blue[i] = alpha[i] = 0;
  }
}

IMAGING_VECTOR_CLONES
void join(const float* __restrict red, const float* __restrict green,
          const float* __restrict blue, const float* __restrict alpha, int width,
          float* __restrict row) {
  forEachIndex(width, [&](int i) IMAGING_INLINE {
    row[i * 4] = red[i];
    row[i * 4 + 1] = green[i];
    row[i * 4 + 2] = blue[i];
    row[i * 4 + 3] = alpha[i];
  });
}

// From one of the three concrete forms to another, in one pass: to straight linear colours
// first (divide by alpha, or decode), then on to the wanted form (encode, or multiply by alpha).
IMAGING_VECTOR_CLONES
void convert(const PixelPlanes& planes, PixelForm from, PixelForm to) {
  const bool unpremultiply = from == PixelForm::premultiplied;
  const bool decode = from == PixelForm::encoded;
  const bool encode = to == PixelForm::encoded;
  const bool premultiply = to == PixelForm::premultiplied;
  forEachBlock<true, false>(planes, [&](PixelBlock& k, int) IMAGING_INLINE {
    if (unpremultiply) {
      unpremultiplyBlock(k);
    } else if (decode) {
      decodeBlock(k);
    }
    if (encode) {
      encodeBlock(k);
    } else if (premultiply) {
      premultiplyBlock(k);
    }
  });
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
  forEachBlock<false, false>(planes, [&m](PixelBlock& k, int) IMAGING_INLINE {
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
  for (int y = pixels.rect.y0; y < pixels.rect.y1; ++y) {
    float* row = pixels.row(y);
    split(row, width, planes.red, planes.green, planes.blue, planes.alpha, planes.padded);
    PixelForm current = PixelForm::premultiplied;
    for (std::size_t k = first; k < stages_.size(); ++k) {
      const PixelForm form = formFor(*stages_[k], current);
      if (form != current) {
        convert(planes, current, form);
        current = form;
      }
      stages_[k]->apply(planes, pixels.rect.x0, y);
    }
    if (current != PixelForm::premultiplied) {
      convert(planes, current, PixelForm::premultiplied);
    }
    join(planes.red, planes.green, planes.blue, planes.alpha, width, row);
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
