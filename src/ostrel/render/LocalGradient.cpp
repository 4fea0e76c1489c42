// The graduated exposure mask on an image: a linear white-to-black ramp across the image's own
// extent chooses, pixel by pixel, between the exposure-shifted image and the untouched one.
// The boundary is placed relative to the extent it is given, which in the develop steps
// (DevelopSteps.hpp) is the visible frame, cropped and reduced.

#include "imaging/Image.hpp"
#include "imaging/ops/color/ExposureAdjust.hpp"
#include "imaging/ops/composite/BlendWithMask.hpp"
#include "imaging/ops/generator/LinearGradient.hpp"
#include "imaging/ops/geometry/Crop.hpp"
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

// White on the side that gets the shift, black beyond the transition, cropped to the extent.
// None when the extent gives no finite gradient or nothing to cover.
std::optional<imaging::Image> maskImage(const LocalGradient& gradient,
                                        const imaging::Extent& extent) {
  if (extent.isInfinite()) {
    return std::nullopt;
  }
  const auto [point0, point1] = gradientPoints(gradient, extent);
  if (!finite(point0) || !finite(point1)) {
    return std::nullopt;
  }
  const imaging::Color white{1, 1, 1, 1};
  const imaging::Color black{0, 0, 0, 1};
  const bool farSide = reversed(gradient.direction);
  const auto ramp =
      imaging::linearGradient(point0, point1, farSide ? black : white, farSide ? white : black);
  auto mask = imaging::cropped(ramp, extent);
  if (mask.extent().isEmpty()) {
    return std::nullopt;
  }
  return mask;
}

} // namespace

imaging::Image LocalGradient::apply(const imaging::Image& image) const {
  if (exposure == 0) {
    return image;
  }
  const imaging::Extent extent = image.extent();
  const auto mask = maskImage(*this, extent);
  if (!mask) {
    throw OstrelError("无法生成渐变蒙版");
  }
  const auto exposed = imaging::exposureAdjust(image, exposure);
  const auto blended = imaging::blendWithMask(exposed, image, *mask);
  return imaging::cropped(blended, extent);
}

} // namespace ostrel
