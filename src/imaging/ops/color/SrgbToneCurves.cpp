// sRGB encoding and decoding stages.

#include "imaging/ops/color/SrgbToneCurves.hpp"

#include "imaging/PointOp.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "imaging/Vectorize.hpp"

namespace imaging {

namespace {

enum class Direction { encode, decode };

// The branch is outside the loops, so each loop stays one vectorised pass.
IMAGING_VECTOR_CLONES
void convert(float* px, int count, Direction direction) {
  unpremultiplyInPlace(px, count);
  if (direction == Direction::encode) {
    for (int i = 0; i < count * 4; ++i) {
      const float v = fastSrgbEncode(px[i]);
      px[i] = (i & 3) == 3 ? px[i] : v;
    }
  } else {
    for (int i = 0; i < count * 4; ++i) {
      const float v = fastSrgbDecode(px[i]);
      px[i] = (i & 3) == 3 ? px[i] : v;
    }
  }
  premultiplyInPlace(px, count);
}

class CurveStage final : public PointStage {
public:
  explicit CurveStage(Direction direction) : direction_(direction) {}
  void apply(float* px, int count, int, int) const override { convert(px, count, direction_); }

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
