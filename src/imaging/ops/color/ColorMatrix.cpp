// One matrix and a clip per pixel, as a fused stage.

#include "imaging/ops/color/ColorMatrix.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

namespace imaging {

namespace {

// Each colour channel into [0, alpha] (as std::clamp: a NaN stays NaN).
IMAGING_VECTOR_CLONES
void clip(const PixelPlanes& planes) {
  forEachBlock(planes, [](PixelBlock& k, int) IMAGING_INLINE {
    for (int j = 0; j < PixelBlock::size; ++j) {
      const float a = k.a[j];
      k.r[j] = k.r[j] < 0.0f ? 0.0f : (a < k.r[j] ? a : k.r[j]);
      k.g[j] = k.g[j] < 0.0f ? 0.0f : (a < k.g[j] ? a : k.g[j]);
      k.b[j] = k.b[j] < 0.0f ? 0.0f : (a < k.b[j] ? a : k.b[j]);
    }
  });
}

class ClippedMatrixStage final : public PointStage {
public:
  explicit ClippedMatrixStage(const Matrix3& m) : m_(toFloat(m)) {}
  PixelForm form() const override { return PixelForm::premultiplied; }
  void apply(const PixelPlanes& planes, int, int) const override {
    applyMatrix(m_, planes);
    clip(planes);
  }

private:
  FloatMatrix3 m_;
};

} // namespace

Image colorMatrixClipped(const Image& input, const std::array<double, 9>& matrix) {
  return applyPointStage(input, std::make_shared<ClippedMatrixStage>(matrix));
}

} // namespace imaging
