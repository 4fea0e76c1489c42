#include "fixtures/TestImages.hpp"
#include "imaging/Image.hpp"
#include "imaging/color/TransferCurves.hpp"
#include "ostrel/model/Effects.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace ostrel;
using Band = ColorMixer::Band;
using Mix = ColorMixer::Mix;
using Mixes = std::array<Mix, 8>;

Mixes only(Band band, const Mix& mix) {
  Mixes mixes{};
  mixes[static_cast<int>(band)] = mix;
  return mixes;
}

ColorMixer mixerWith(Band band, const Mix& mix) {
  ColorMixer mixer;
  mixer.setMix(band, mix);
  return mixer;
}

TEST(ColorMixerTest, AdjustTable) {
  struct Case {
    const char* name;
    std::array<double, 3> in;
    Mixes mixes;
    std::array<double, 3> expected;
  };
  Mixes everything;
  everything.fill(Mix{0.7, -0.4, 0.9});
  const Case cases[] = {
      {"black", {0, 0, 0}, everything, {0, 0, 0}},
      {"grey", {0.3, 0.3, 0.3}, everything, {0.3, 0.3, 0.3}},
      {"white", {1, 1, 1}, everything, {1, 1, 1}},
      {"red hue +1", {1, 0, 0}, only(Band::red, {1, 0, 0}), {1, 0.5, 0}},
      {"red saturation -1", {1, 0, 0}, only(Band::red, {0, -1, 0}), {0.5, 0.5, 0.5}},
      {"red lightness -0.5", {1, 0, 0}, only(Band::red, {0, 0, -0.5}), {0.5, 0, 0}},
      {"red lightness +1", {1, 0, 0}, only(Band::red, {0, 0, 1}), {1, 1, 1}},
      // 15 degrees: halfway to orange, so half the red shift (15 degrees) applies.
      {"15 degrees", {1, 0.25, 0}, only(Band::red, {1, 0, 0}), {1, 0.5, 0}},
      {"15 degrees via orange", {1, 0.25, 0}, only(Band::orange, {1, 0, 0}), {1, 0.5, 0}},
      // 330 degrees: halfway from magenta to red; moved to 345 degrees.
      {"330 degrees", {1, 0, 0.5}, only(Band::red, {1, 0, 0}), {1, 0, 0.25}},
      {"330 degrees via magenta", {1, 0, 0.5}, only(Band::magenta, {1, 0, 0}), {1, 0, 0.25}},
      // Red and green tie for the maximum: red wins, the hue is yellow's centre.
      {"yellow hue +1", {1, 1, 0}, only(Band::yellow, {1, 0, 0}), {0.5, 1, 0}},
      {"blue with only yellow set", {0, 0, 1}, only(Band::yellow, {1, 1, 1}), {0, 0, 1}},
      {"green with only magenta set", {0, 1, 0}, only(Band::magenta, {-1, 1, 1}), {0, 1, 0}},
      // Out-of-range settings are not clamped, and neither is the result.
      {"red saturation -3", {1, 0, 0}, only(Band::red, {0, -3, 0}), {-0.5, 1.5, 1.5}},
  };
  for (const auto& c : cases) {
    const auto out = ColorMixer::adjust(c.in[0], c.in[1], c.in[2], c.mixes);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(out[i], c.expected[i], 1e-12) << c.name << " channel " << i;
    }
  }
}

TEST(ColorMixerTest, CubeLayoutRedFastestThenGreenThenBlue) {
  const auto mixer = mixerWith(Band::red, {1, 0, 0});
  const auto cube = mixer.cube();
  ASSERT_EQ(cube->size(), 33u * 33 * 33 * 4);
  const auto entry = [&](int r, int g, int b) {
    const float* e = cube->data() + ((b * 33 + g) * 33 + r) * 4;
    return std::array<float, 4>{e[0], e[1], e[2], e[3]};
  };
  EXPECT_EQ(entry(0, 0, 0), (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(entry(32, 0, 0), (std::array<float, 4>{1, 0.5f, 0, 1}));
  EXPECT_EQ(entry(0, 32, 0), (std::array<float, 4>{0, 1, 0, 1}));
  EXPECT_EQ(entry(0, 0, 32), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(entry(8, 8, 8), (std::array<float, 4>{0.25f, 0.25f, 0.25f, 1}));
}

TEST(ColorMixerTest, StoredZeroMixesGiveTheIdentityCube) {
  ColorMixer mixer;
  mixer.values["red"] = Mix{};
  mixer.values["blue"] = Mix{-0.0, 0, -0.0};
  const auto cube = mixer.cube();
  ASSERT_EQ(cube->size(), 33u * 33 * 33 * 4);
  for (int b = 0; b < 33; ++b) {
    for (int g = 0; g < 33; ++g) {
      for (int r = 0; r < 33; ++r) {
        const float* e = cube->data() + ((b * 33 + g) * 33 + r) * 4;
        ASSERT_EQ(e[0], r / 32.0f);
        ASSERT_EQ(e[1], g / 32.0f);
        ASSERT_EQ(e[2], b / 32.0f);
        ASSERT_EQ(e[3], 1.0f);
      }
    }
  }
}

TEST(ColorMixerTest, CacheSharesCubesOfEqualSettingsAndKeepsTwelve) {
  // Settings no other test uses, so the process-wide cache holds exactly what this test made.
  std::vector<ColorMixer> mixers;
  for (int i = 0; i < 13; ++i) {
    mixers.push_back(mixerWith(Band::cyan, {0.01 * (i + 1), 0.123, 0}));
  }
  std::vector<std::shared_ptr<const std::vector<float>>> first;
  for (const auto& mixer : mixers) {
    first.push_back(mixer.cube());
  }
  // An equal mixer built separately finds the same cube.
  EXPECT_EQ(mixerWith(Band::cyan, {0.13, 0.123, 0}).cube(), first[12]);
  EXPECT_EQ(mixers[1].cube(), first[1]);
  // The thirteenth setting pushed the oldest out; it is made again, equal to before.
  const auto again = mixers[0].cube();
  EXPECT_NE(again, first[0]);
  EXPECT_EQ(*again, *first[0]);
  // A mixer with an explicit zero band has the same settings, so the same cube.
  auto withZeroBand = mixers[5];
  withZeroBand.values["red"] = Mix{};
  EXPECT_EQ(withZeroBand.cube(), first[5]);
}

TEST(ColorMixerTest, CubeCacheIsSafeUnderConcurrentUse) {
  // More settings than the cache keeps, so threads evict and rebuild while others read.
  std::vector<ColorMixer> mixers;
  std::vector<std::vector<float>> expected;
  for (int i = 0; i < 20; ++i) {
    mixers.push_back(mixerWith(Band::purple, {-0.02 * (i + 1), 0, 0.31}));
    expected.push_back(*mixers.back().cube());
  }
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < mixers.size(); ++i) {
          const std::size_t k = (i * 7 + t * 3 + round) % mixers.size();
          if (*mixers[k].cube() != expected[k]) {
            ++wrong[t];
          }
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST(ColorMixerTest, ApplyWorksOnEncodedValuesAndKeepsTheExtent) {
  // Pure red, a grey and pure blue at grid points of the cube, as sRGB-encoded floats; red
  // hue +1 turns only the red orange.
  auto bitmap = std::make_shared<imaging::Bitmap>();
  bitmap->width = 3;
  bitmap->height = 1;
  bitmap->format = imaging::SampleFormat::F32;
  const float samples[] = {1, 0, 0, 1, 0.5f, 0.5f, 0.5f, 1, 0, 0, 1, 1};
  bitmap->data.resize(sizeof samples);
  std::memcpy(bitmap->data.data(), samples, sizeof samples);
  const auto image = imaging::Image::fromBitmap(bitmap);
  const auto mixed = mixerWith(Band::red, {1, 0, 0}).apply(image);
  EXPECT_EQ(mixed.extent(), image.extent());
  const auto out = fixtures::renderLinear(mixed, mixed.extent());
  const double grey = imaging::srgbDecode(0.5);
  const double expected[] = {1, imaging::srgbDecode(0.5), 0, 1, grey, grey, grey, 1, 0, 0, 1, 1};
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(out[i], expected[i], 2e-5) << "sample " << i;
  }
}

} // namespace
