// Saturation / brightness / contrast stage.

#include "imaging/ops/color/ColorControls.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"
#include "imaging/color/ContrastTable.hpp"

#include <memory>

namespace imaging {

namespace {

// Saturation and brightness, on straight linear colours.
IMAGING_VECTOR_CLONES
void saturate(const PixelPlanes& planes, float s, float b) {
  forEachBlock(planes, [s, b](PixelBlock& k, int) IMAGING_INLINE {
    for (int j = 0; j < PixelBlock::size; ++j) {
      const float y = 0.2126f * k.r[j] + 0.7152f * k.g[j] + 0.0722f * k.b[j];
      k.r[j] = y + s * (k.r[j] - y) + b;
      k.g[j] = y + s * (k.g[j] - y) + b;
      k.b[j] = y + s * (k.b[j] - y) + b;
    }
  });
}

// Contrast about the encoded middle grey, on sRGB-encoded colours.
IMAGING_VECTOR_CLONES
void contrast(const PixelPlanes& planes, float c) {
  forEachBlock(planes, [c](PixelBlock& k, int) IMAGING_INLINE {
    forEachColour(k, [c](float v) IMAGING_INLINE { return (v - 0.5f) * c + 0.5f; });
  });
}

// Whether any colour value of the planes is one the contrast table does not cover (256 times
// white or more, or NaN): one pass over the row, so that the usual row takes the table alone.
IMAGING_INLINE inline bool outsideTable(const PixelPlanes& planes) {
  int outside[PixelBlock::size] = {};
  for (const float* __restrict plane : {planes.red, planes.green, planes.blue}) {
    for (int i = 0; i < planes.padded; i += PixelBlock::size) {
      for (int j = 0; j < PixelBlock::size; ++j) {
        outside[j] |= !(std::fabs(plane[i + j]) < ContrastTable::limit);
      }
    }
  }
  int any = 0;
  for (int j = 0; j < PixelBlock::size; ++j) {
    any |= outside[j];
  }
  return any != 0;
}

// Contrast on straight linear colours by the contrast table; values it does not cover are
// worked out the long way, as a contrast stage on encoded colours would.
IMAGING_VECTOR_CLONES
void contrastByTable(const PixelPlanes& planes, const ContrastTable& t,
                     const SrgbCurveTables& curves) {
  const ContrastTable* table = &t;
  if (!outsideTable(planes)) {
    forEachColourValue(planes,
                       [table](float v) IMAGING_INLINE { return tableContrast(v, *table); });
    return;
  }
  const SrgbCurveTables* curves_ = &curves;
  forEachColourValue(planes, [table, curves_](float v) IMAGING_INLINE {
    return std::fabs(v) < ContrastTable::limit ? tableContrast(v, *table)
                                               : curvesContrast(v, table->contrast, *curves_);
  });
}

class SaturationStage final : public PointStage {
public:
  SaturationStage(float saturation, float brightness)
      : saturation_(saturation), brightness_(brightness) {}
  PixelForm form() const override { return PixelForm::straight; }
  void apply(const PixelPlanes& planes, int, int) const override {
    saturate(planes, saturation_, brightness_);
  }

private:
  float saturation_;
  float brightness_;
};

class ContrastStage final : public PointStage {
public:
  explicit ContrastStage(float contrast) : contrast_(contrast) {}
  PixelForm form() const override { return PixelForm::encoded; }
  void apply(const PixelPlanes& planes, int, int) const override { contrast(planes, contrast_); }

private:
  float contrast_;
};

class ContrastTableStage final : public PointStage {
public:
  explicit ContrastTableStage(std::shared_ptr<const ContrastTable> table)
      : table_(std::move(table)) {}
  PixelForm form() const override { return PixelForm::straight; }
  void apply(const PixelPlanes& planes, int, int) const override {
    contrastByTable(planes, *table_, srgbCurveTables());
  }

private:
  std::shared_ptr<const ContrastTable> table_;
};

PointStagePtr contrastStage(float contrast) {
  if (contrast > 0 && contrast <= ContrastTable::largestContrast) {
    return std::make_shared<ContrastTableStage>(contrastTable(contrast));
  }
  return std::make_shared<ContrastStage>(contrast);
}

} // namespace

Image colorControls(const Image& input, double saturation, double brightness, double contrast) {
  if (saturation == 1 && brightness == 0 && contrast == 1) {
    return input;
  }
  // Two stages, so that the chain encodes only for the contrast (and not at all without it).
  Image result =
      applyPointStage(input, std::make_shared<SaturationStage>(static_cast<float>(saturation),
                                                               static_cast<float>(brightness)));
  if (contrast != 1) {
    result = applyPointStage(result, contrastStage(static_cast<float>(contrast)));
  }
  return result;
}

} // namespace imaging
