// Visual signatures of decoded pictures and their grouping by reference signature.

#include "ostrel/audit/SimilarPhotos.hpp"

#include <bit>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace ostrel::FileAudit {
namespace {

using imaging::Bitmap;

Bitmap emptyBitmap(int width, int height, imaging::SampleFormat format = imaging::SampleFormat::U8,
                   imaging::Encoding encoding = imaging::Encoding::SRGB) {
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.format = format;
  bitmap.encoding = encoding;
  bitmap.data.resize(bitmap.rowBytes() * static_cast<std::size_t>(height));
  return bitmap;
}

// An 8-bit sRGB bitmap whose grey pixels come from `level(x, y)`.
Bitmap greyBitmap(int width, int height, const std::function<int(int, int)>& level) {
  auto bitmap = emptyBitmap(width, height);
  for (int y = 0; y < height; ++y) {
    auto* pixel = bitmap.row(y);
    for (int x = 0; x < width; ++x, pixel += 4) {
      const auto value = static_cast<std::byte>(level(x, y));
      pixel[0] = pixel[1] = pixel[2] = value;
      pixel[3] = std::byte{255};
    }
  }
  return bitmap;
}

Bitmap solidBitmap(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto bitmap = greyBitmap(width, height, [](int, int) { return 0; });
  for (int y = 0; y < height; ++y) {
    auto* pixel = bitmap.row(y);
    for (int x = 0; x < width; ++x, pixel += 4) {
      pixel[0] = std::byte{r};
      pixel[1] = std::byte{g};
      pixel[2] = std::byte{b};
    }
  }
  return bitmap;
}

TEST(SimilarPhotosTest, HashComparesEachPixelWithItsRightNeighbourTopRowFirst) {
  const auto rising = Signature::of(greyBitmap(9, 8, [](int x, int) { return 10 + 20 * x; }));
  ASSERT_TRUE(rising);
  EXPECT_EQ(rising->bits, ~std::uint64_t{0});
  EXPECT_EQ(rising->brightness, (10 + 20 * 7 + 10) / 2); // mean of columns 0…7
  EXPECT_TRUE(rising->landscape);

  const auto falling = Signature::of(greyBitmap(9, 8, [](int x, int) { return 200 - 20 * x; }));
  EXPECT_EQ(falling->bits, 0u);

  // Only the first pixel of the top row is darker than its neighbour: the highest bit.
  const auto first =
      Signature::of(greyBitmap(9, 8, [](int x, int y) { return x == 0 && y == 0 ? 50 : 100; }));
  EXPECT_EQ(first->bits, std::uint64_t{1} << 63);
  // Only the last compared pixel (row 7, column 7): the lowest bit. The ninth column is not
  // counted in the brightness.
  const auto last =
      Signature::of(greyBitmap(9, 8, [](int x, int y) { return y == 7 && x == 8 ? 255 : 100; }));
  EXPECT_EQ(last->bits, 1u);
  EXPECT_EQ(last->brightness, 100);
}

TEST(SimilarPhotosTest, GreyLevelsUseRec601WeightsOnEveryFormat) {
  struct Case {
    std::uint8_t r, g, b;
    int grey;
  };
  for (const auto& [r, g, b, grey] :
       {Case{255, 0, 0, 77}, Case{0, 255, 0, 149}, Case{0, 0, 255, 29}, Case{255, 255, 255, 255}}) {
    const auto signature = Signature::of(solidBitmap(300, 200, r, g, b));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->brightness, grey);
    EXPECT_EQ(signature->bits, 0u);
  }

  // The same mid grey as 16-bit samples and as linear float samples.
  auto wide = emptyBitmap(4, 2, imaging::SampleFormat::U16);
  for (std::size_t i = 0; i < wide.data.size(); i += 2) {
    const std::uint16_t sample = 188 * 257;
    std::memcpy(&wide.data[i], &sample, 2);
  }
  EXPECT_EQ(Signature::of(wide)->brightness, 188);
  auto linear = emptyBitmap(4, 2, imaging::SampleFormat::F32, imaging::Encoding::LinearSRGB);
  for (std::size_t i = 0; i < linear.data.size(); i += 4) {
    const float sample = 0.5f; // sRGB-encoded 0.7354, level 188
    std::memcpy(&linear.data[i], &sample, 4);
  }
  EXPECT_EQ(Signature::of(linear)->brightness, 188);
}

TEST(SimilarPhotosTest, OrientationAndScaleOfThePicture) {
  const auto stripes = [](int x, int) { return (x / 20) % 2 ? 200 : 40; };
  EXPECT_TRUE(Signature::of(greyBitmap(96, 96, stripes))->landscape);
  EXPECT_FALSE(Signature::of(greyBitmap(95, 96, stripes))->landscape);
  // 961 × 960 fits 96 × 96 (the short side rounds up): landscape.
  EXPECT_TRUE(Signature::of(greyBitmap(961, 960, stripes))->landscape);
  // The same picture at two sizes has nearly the same signature.
  const auto wave = [](double u, double v) {
    return static_cast<int>(128 + 100 * std::sin(u * 7) * std::cos(v * 5));
  };
  const auto small =
      Signature::of(greyBitmap(150, 100, [&](int x, int y) { return wave(x / 150.0, y / 100.0); }));
  const auto large =
      Signature::of(greyBitmap(750, 500, [&](int x, int y) { return wave(x / 750.0, y / 500.0); }));
  EXPECT_TRUE(large->matches(*small));
  EXPECT_FALSE(Signature::of(Bitmap{})) << "an empty bitmap has no signature";
}

TEST(SimilarPhotosTest, MatchingLimits) {
  const Signature reference{0, 100, true};
  struct Case {
    Signature candidate;
    bool matches;
  };
  const Case cases[] = {
      {{0x3F, 130, true}, true},  // 6 bits, brightness +30
      {{0x3F, 70, true}, true},   // 6 bits, brightness −30
      {{0x7F, 100, true}, false}, // 7 bits
      {{0, 131, true}, false},    // brightness +31
      {{0, 100, false}, false},   // portrait against landscape
  };
  for (const auto& [candidate, matches] : cases) {
    EXPECT_EQ(candidate.matches(reference), matches)
        << candidate.bits << " " << candidate.brightness;
  }
}

TEST(SimilarPhotosTest, GroupsCompareOnlyWithTheirFirstMember) {
  const Signature leader{0, 100, true};
  const Signature nearLeader{0x7, 100, true};            // 3 bits from the leader
  const Signature nearMember{0x7 << 3 | 0x7, 100, true}; // 6 from the member, 6 from the leader
  const Signature beyond{0xFF, 100, true};               // 5 from the member, 8 from the leader
  const auto groups = similarGroups({leader, std::nullopt, nearLeader, nearMember, beyond});
  EXPECT_EQ(groups, (std::vector<std::vector<std::size_t>>{{0, 2, 3}, {4}}));
}

// The indexed grouping must give exactly what comparing with every reference in creation order
// gives.
TEST(SimilarPhotosTest, IndexedGroupingEqualsTheLinearWalk) {
  std::mt19937_64 random(7);
  std::vector<std::optional<Signature>> signatures;
  std::vector<std::uint64_t> bases(20);
  for (auto& base : bases) {
    base = random();
  }
  for (int i = 0; i < 3000; ++i) {
    auto bits = bases[random() % bases.size()];
    for (int flips = static_cast<int>(random() % 9); flips > 0; --flips) {
      bits ^= std::uint64_t{1} << (random() % 64);
    }
    signatures.push_back(Signature{bits, static_cast<int>(random() % 60 + 100), random() % 4 != 0});
  }

  std::vector<std::vector<std::size_t>> expected;
  std::vector<Signature> references;
  for (std::size_t i = 0; i < signatures.size(); ++i) {
    std::size_t group = 0;
    while (group < references.size() && !signatures[i]->matches(references[group])) {
      ++group;
    }
    if (group == references.size()) {
      references.push_back(*signatures[i]);
      expected.emplace_back();
    }
    expected[group].push_back(i);
  }
  EXPECT_EQ(similarGroups(signatures), expected);
}

} // namespace
} // namespace ostrel::FileAudit
