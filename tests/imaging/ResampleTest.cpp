/*
 * Checks downscaling in two ways. The first test renders reductions of a patterned image at four
 * scales and compares each pixel with `reference`, a slow double-precision version of the same
 * filter built on `lanczos3`. The second covers what needs no filter arithmetic: resulting
 * extents, unit and zero factors, constant input, and which path `transformed` takes when its last
 * argument is true.
 */
#include "fixtures/TestImages.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"
#include "imaging/ops/geometry/ClampToExtent.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "imaging/ops/resample/Downsample.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace imaging;

// The kernel sinc(x)·sinc(x/3), cut to zero from |x| = 3 on; at x = 1.5 it gives 3·(−1)·1/(1.5π)²
// ≈ −0.135. Zero is handled apart because the formula would divide 0 by 0 there.
double lanczos3(double x) {
  if (x == 0) {
    return 1;
  }
  if (std::fabs(x) >= 3) {
    return 0;
  }
  const double p = std::numbers::pi * x;
  return 3 * std::sin(p) * std::sin(p / 3) / (p * p);
}

// Straightforward reference: box means over k × k blocks, then separable Lanczos-3 in double,
// with edge pixels repeated.
std::vector<double> reference(const std::vector<float>& in, int w, int h, double s, int ow,
                              int oh) {
  // The box takes the coarse part of the reduction and leaves Lanczos a factor r of at most 0.5.
  // For s = 0.11, 1/0.22 = 4.5 gives k = 4 and r = 0.44; for s = 0.3, k stays 1 and the box does
  // nothing.
  const int k = std::max(1, static_cast<int>(std::floor(1 / (2 * s))));
  const double r = s * k;
  auto source = [&](int x, int y) {
    // Box mean of block (x, y) of the shrunk grid, from the edge-repeated input (top row first).
    std::array<double, 4> sum{};
    for (int j = 0; j < k; ++j) {
      for (int i = 0; i < k; ++i) {
        // Clamping each sample, not the block, repeats the edge: with k = 2, block −1 covers
        // samples −2 and −1, and both read sample 0.
        const int sx = std::clamp(x * k + i, 0, w - 1), sy = std::clamp(y * k + j, 0, h - 1);
        for (int c = 0; c < 4; ++c) {
          // Row 0 here is the last row stored, so blocks are laid out from that end; the write to
          // `out` flips rows the same way.
          sum[c] += in[((h - 1 - sy) * w + sx) * 4 + c];
        }
      }
    }
    for (auto& v : sum) {
      v /= k * k;
    }
    return sum;
  };
  std::vector<double> out(static_cast<std::size_t>(ow) * oh * 4);
  for (int oy = 0; oy < oh; ++oy) {
    for (int ox = 0; ox < ow; ++ox) {
      // Maps pixel centres, not corners: at r = 0.5 output 0 lands on 0.5, midway between blocks 0
      // and 1. The kernel widens to 3/r = 6 blocks on either side.
      const double cx = (ox + 0.5) / r - 0.5, cy = (oy + 0.5) / r - 0.5;
      std::array<double, 4> acc{};
      double total = 0;
      for (int y = static_cast<int>(std::ceil(cy - 3 / r)); y <= std::floor(cy + 3 / r); ++y) {
        for (int x = static_cast<int>(std::ceil(cx - 3 / r)); x <= std::floor(cx + 3 / r); ++x) {
          const double weight = lanczos3((x - cx) * r) * lanczos3((y - cy) * r);
          const auto p = source(x, y);
          for (int c = 0; c < 4; ++c) {
            acc[c] += weight * p[c];
          }
          total += weight;
        }
      }
      for (int c = 0; c < 4; ++c) {
        // Sampled weights don't add up to a fixed sum, so dividing by their total keeps a constant
        // image constant.
        out[((oh - 1 - oy) * ow + ox) * 4 + c] = acc[c] / total;
      }
    }
  }
  return out;
}

TEST(ResampleTest, ReductionMatchesTheBoxThenLanczosReference) {
  const int w = 61, h = 47;
  const auto input = Image::fromBitmap(
      fixtures::makeTestBitmap(w, h, SampleFormat::F32, Encoding::LinearSRGB, true));
  const auto pixels = fixtures::renderLinear(input, input.extent());
  // These scales give box sizes 1, 1, 2 and 4, so both the plain Lanczos case and the combined one
  // are covered.
  for (double s : {0.5, 0.3, 0.2, 0.11}) {
    const Extent target = AffineTransform::scale(s, s).apply(input.extent());
    const auto image = cropped(downsampled(clampedToExtent(input), s, s), target);
    // Only whole output pixels are compared: 61 × 0.3 = 18.3 gives 18 columns.
    const int ow = static_cast<int>(std::floor(target.width)),
              oh = static_cast<int>(std::floor(target.height));
    const Extent whole{0, 0, double(ow), double(oh)};
    const auto ours = fixtures::renderLinear(image, whole);
    // Premultiplied in the engine, straight here: compare on opaque-weighted colours.
    std::vector<float> premultiplied = pixels;
    for (std::size_t i = 0; i < premultiplied.size(); i += 4) {
      for (int c = 0; c < 3; ++c) {
        premultiplied[i + c] *= premultiplied[i + 3];
      }
    }
    const auto expected = reference(premultiplied, w, h, s, ow, oh);
    for (std::size_t i = 0; i < ours.size(); i += 4) {
      EXPECT_NEAR(ours[i + 3], expected[i + 3], 2e-5) << "scale " << s << " pixel " << i / 4;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(ours[i + c] * ours[i + 3], expected[i + c], 2e-5) << "scale " << s;
      }
    }
  }
}

TEST(ResampleTest, ExtentsAxesAndRouting) {
  const auto input = Image::fromBitmap(fixtures::makeSolidBitmap(40, 30, 0.25f, 0.5f, 0.75f));
  EXPECT_TRUE(downsampled(input, 1, 1).isSameAs(input));
  EXPECT_EQ(downsampled(input, 0.5, 0.1).extent(), (Extent{0, 0, 20, 3}));
  EXPECT_TRUE(downsampled(input, 0, 0.5).extent().isEmpty());
  // A constant stays constant; a factor of 1 leaves that axis as it was.
  const auto flat = cropped(downsampled(clampedToExtent(input), 0.37, 1), {0, 0, 14, 30});
  const auto flatValues = fixtures::renderLinear(flat, flat.extent());
  const float expected[4] = {0.25f, 0.5f, 0.75f, 1};
  for (std::size_t i = 0; i < flatValues.size(); ++i) {
    EXPECT_NEAR(flatValues[i], expected[i % 4], 1e-6);
  }
  const auto ramp =
      Image::fromBitmap(fixtures::makeTestBitmap(40, 30, SampleFormat::F32, Encoding::LinearSRGB));
  const auto columns = downsampled(ramp, 1, 0.5);
  const auto rows = fixtures::renderLinear(columns, columns.extent());
  EXPECT_EQ(rows.size(), 40u * 15 * 4);
  // High-quality transforms route to the reduction and keep the translation.
  const auto moved = transformed(ramp, AffineTransform{0.5, 0, 0, 0.5, 3, 4}, true);
  EXPECT_EQ(moved.extent(), (Extent{3, 4, 20, 15}));
  const auto direct = transformed(downsampled(ramp, 0.5, 0.5), AffineTransform::translation(3, 4));
  // Exact equality, without a tolerance, holds only if both routes compute the same samples.
  EXPECT_EQ(fixtures::renderLinear(moved, moved.extent()),
            fixtures::renderLinear(direct, direct.extent()));
  // Enlargement and rotation fall back to bilinear sampling.
  EXPECT_EQ(transformed(ramp, AffineTransform::scale(2, 2), true).extent(), (Extent{0, 0, 80, 60}));
}

} // namespace
