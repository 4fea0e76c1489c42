/*
 * Shrinks, turns, measures and fits packed RGB pictures held in memory. Shrinking runs one
 * averaging routine twice, across the rows and then down the columns, in floating point so that
 * rounding to bytes happens once at the end. Turning works backwards from each output pixel to the
 * stored pixel it comes from. Results are returned as new values and the input pictures are left
 * as they are.
 */
#include "standin/images/Pixels.hpp"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

// One axis of the area average: `from` samples to `to` (≤ from) samples, `channels` wide, along
// lines of `lines` samples apart.
std::vector<float> averageAxis(const std::vector<float>& input, int from, int to, int lines,
                               bool alongRows, int rowLength) {
  std::vector<float> output;
  const int outRowLength = alongRows ? to : rowLength;
  const int outRows = alongRows ? lines : to;
  output.assign(static_cast<std::size_t>(outRowLength) * outRows * 3, 0.0f);
  // Input samples per output sample. Going from 5 to 2 gives 2.5: the first output takes samples
  // 0, 1 and 2 with weights 0.4, 0.4 and 0.2, the second takes 2, 3 and 4 with 0.2, 0.4 and 0.4.
  // The weights of one output add up to 1, which keeps brightness unchanged.
  const double scale = static_cast<double>(from) / to;
  for (int target = 0; target < to; ++target) {
    const double start = target * scale;
    const double end = (target + 1) * scale;
    // The check against `from` matters when rounding puts the last `end` slightly past the input.
    for (int source = static_cast<int>(start); source < from && source < end; ++source) {
      const double weight =
          (std::min<double>(end, source + 1) - std::max<double>(start, source)) / scale;
      const auto w = static_cast<float>(weight);
      for (int line = 0; line < lines; ++line) {
        const std::size_t in = alongRows
                                   ? (static_cast<std::size_t>(line) * rowLength + source) * 3
                                   : (static_cast<std::size_t>(source) * rowLength + line) * 3;
        const std::size_t out = alongRows
                                    ? (static_cast<std::size_t>(line) * outRowLength + target) * 3
                                    : (static_cast<std::size_t>(target) * outRowLength + line) * 3;
        for (int channel = 0; channel < 3; ++channel) {
          output[out + channel] += w * input[in + channel];
        }
      }
    }
  }
  return output;
}

} // namespace

RgbImage shrink(const RgbImage& image, int width, int height) {
  // Clamping to the image's own size means this never enlarges. The image must be at least 1×1,
  // since clamp needs its lower bound not to exceed its upper one.
  width = std::clamp(width, 1, image.width);
  height = std::clamp(height, 1, image.height);
  if (width == image.width && height == image.height) {
    return image;
  }
  std::vector<float> samples(image.pixels.begin(), image.pixels.end());
  samples = averageAxis(samples, image.width, width, image.height, true, image.width);
  // The rows are already `width` long after the first pass, so that is both the number of columns
  // to average and the row length here.
  samples = averageAxis(samples, image.height, height, width, false, width);
  RgbImage result{width, height, std::vector<unsigned char>(samples.size())};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Adding a half turns the truncating cast into rounding: 127.6 becomes 128. The clamp keeps
    // 255.5 from leaving the byte range.
    result.pixels[i] = static_cast<unsigned char>(std::clamp(samples[i] + 0.5f, 0.0f, 255.0f));
  }
  return result;
}

RgbImage orient(const RgbImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) {
    return image;
  }
  const int w = image.width, h = image.height;
  const bool turned = orientation >= 5;
  RgbImage result{turned ? h : w, turned ? w : h, {}};
  result.pixels.resize(image.pixels.size());
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      // `sx` and `sy` name the stored pixel shown at `x`, `y`. With orientation 6 and a 3×2
      // picture, the output is 2×3 and its top left pixel comes from column 0, row 1, the stored
      // bottom left: a clockwise quarter turn.
      int sx = x, sy = y;
      switch (orientation) {
      case 2:
        sx = w - 1 - x;
        break;
      case 3:
        sx = w - 1 - x;
        sy = h - 1 - y;
        break;
      case 4:
        sy = h - 1 - y;
        break;
      case 5:
        sx = y;
        sy = x;
        break;
      case 6:
        sx = y;
        sy = h - 1 - x;
        break;
      case 7:
        sx = w - 1 - y;
        sy = h - 1 - x;
        break;
      case 8:
        sx = w - 1 - y;
        sy = x;
        break;
      default:
        break;
      }
      const auto from = (static_cast<std::size_t>(sy) * w + sx) * 3;
      const auto to = (static_cast<std::size_t>(y) * result.width + x) * 3;
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(from), 3,
                  result.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  return result;
}

int inverseOrientation(int orientation) {
  // The two quarter turns undo each other; the mirrorings and the half turn are their own inverse.
  return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

FittedSize fitInto(int width, int height, int longEdge) {
  const int longSide = std::max(width, height);
  if (longEdge <= 0 || longSide <= longEdge) {
    return {width, height};
  }
  const double scale = static_cast<double>(longEdge) / longSide;
  const auto fit = [&](int side) {
    // The long side is set outright, so rounding cannot miss the target. The short side is held at
    // 1 or more: 4000×10 into 100 would otherwise round 0.25 down to 0.
    return side == longSide ? longEdge
                            : std::clamp(static_cast<int>(std::lround(side * scale)), 1, longEdge);
  };
  return {fit(width), fit(height)};
}

Tone toneOf(const RgbImage& image) {
  const std::size_t count = image.pixels.size() / 3;
  if (count == 0) {
    return {};
  }
  double luma = 0;
  double squares = 0;
  double spread = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* pixel = &image.pixels[i * 3];
    const double y = (0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]) / 255.0;
    luma += y;
    squares += y * y;
    spread += (std::max({pixel[0], pixel[1], pixel[2]}) - std::min({pixel[0], pixel[1], pixel[2]})) /
              255.0;
  }
  const double n = static_cast<double>(count);
  const double mean = luma / n;
  // Rounding can leave the variance of a flat picture slightly below zero, where the square root
  // would give NaN.
  const double deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
  // Luma lies between 0 and 1, so its deviation is at most 0.5, reached by half black and half
  // white; doubling stretches that to the full range.
  return {mean, std::min(1.0, deviation * 2), spread / n};
}

} // namespace standin
