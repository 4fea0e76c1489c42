// One matrix and a clip per pixel, as a fused stage.

#include "imaging/ops/color/ColorMatrix.hpp"

#include "imaging/PointOp.hpp"
#include "imaging/color/ColorMatrices.hpp"

#include <algorithm>

namespace imaging {

namespace {

class ClippedMatrixStage final : public PointStage {
public:
  explicit ClippedMatrixStage(const Matrix3& m) : m_(toFloat(m)) {}
  void apply(float* px, int count, int, int) const override {
    applyMatrixInPlace(m_, px, count);
    for (int i = 0; i < count; ++i) {
      float* p = px + i * 4;
      for (int c = 0; c < 3; ++c) {
        p[c] = std::clamp(p[c], 0.0f, p[3]);
      }
    }
  }

private:
  FloatMatrix3 m_;
};

} // namespace

Image colorMatrixClipped(const Image& input, const std::array<double, 9>& matrix) {
  return applyPointStage(input, std::make_shared<ClippedMatrixStage>(matrix));
}

} // namespace imaging
