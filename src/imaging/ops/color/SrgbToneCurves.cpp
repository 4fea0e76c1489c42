// sRGB encoding and decoding stages.

#include "imaging/ops/color/SrgbToneCurves.hpp"

#include "imaging/PlaneKernels.hpp"
#include "imaging/Vectorize.hpp"

namespace imaging {

namespace {

enum class Direction { encode, decode };

// The branch is outside the loops, so each loop stays one vectorised pass.
IMAGING_VECTOR_CLONES
void convert(const PixelPlanes& planes, Direction direction, const SrgbCurveTables& t) {
  if (direction == Direction::encode) {
    encodePlanes(planes, t);
  } else {
    decodePlanes(planes, t);
  }
}

class CurveStage final : public PointStage {
public:
  explicit CurveStage(Direction direction) : direction_(direction) {}
  // On straight colours (the values it makes are held as straight colours by the chain too).
  PixelForm form() const override { return PixelForm::straight; }
  void apply(const PixelPlanes& planes, int, int) const override {
    convert(planes, direction_, srgbCurveTables());
  }

private:
  Direction direction_;
};

} // namespace

Image linearToSrgbToneCurve(const Image& input) {
  return applyPointStage(input, std::make_shared<CurveStage>(Direction::encode));
}

Image srgbToLinearToneCurve(const Image& input) {
  return applyPointStage(input, std::make_shared<CurveStage>(Direction::decode));
}

} // namespace imaging
