// The graduated exposure mask on an image: a linear white-to-black ramp across the image's own
// extent chooses, pixel by pixel, between the exposure-shifted image and the untouched one
// (imaging::gradedExposure, the blend of the two through the ramp as one per-pixel stage).
// The boundary is placed relative to the extent it is given, which in the develop steps
// (DevelopSteps.hpp) is the visible frame, cropped and reduced.

#include "imaging/Image.hpp"
#include "imaging/ops/composite/GradedExposure.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/model/Effects.hpp"

#include <cmath>
#include <utility>

namespace ostrel {

namespace {

bool finite(const imaging::Point& point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

// The two ends of the transition in the image's coordinates (y grows upwards, so positions
// measured down from the top edge are subtracted from the extent's top).
std::pair<imaging::Point, imaging::Point> gradientPoints(const LocalGradient& gradient,
                                                         const imaging::Extent& extent) {
  if (vertical(gradient.direction)) {
    return {{extent.midX(), extent.maxY() - gradient.start() * extent.height},
            {extent.midX(), extent.maxY() - gradient.end() * extent.height}};
  }
  return {{extent.x + gradient.start() * extent.width, extent.midY()},
          {extent.x + gradient.end() * extent.width, extent.midY()}};
}

} // namespace

imaging::Image LocalGradient::apply(const imaging::Image& image) const {
  if (exposure == 0) {
    return image;
  }
  const imaging::Extent extent = image.extent();
  if (extent.isInfinite() || extent.isEmpty()) {
    throw OstrelError("无法生成渐变蒙版");
  }
  const auto [point0, point1] = gradientPoints(*this, extent);
  if (!finite(point0) || !finite(point1)) {
    throw OstrelError("无法生成渐变蒙版");
  }
  // White on the side that gets the shift, black beyond the transition. One per-pixel stage, so
  // the steps before and after stay in one fused chain.
  const imaging::Color white{1, 1, 1, 1};
  const imaging::Color black{0, 0, 0, 1};
  const bool farSide = reversed(direction);
  return imaging::gradedExposure(image, exposure, point0, point1, farSide ? black : white,
                                 farSide ? white : black);
}

} // namespace ostrel
