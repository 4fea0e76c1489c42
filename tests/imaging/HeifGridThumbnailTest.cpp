// Thumbnails of HEIF grids reduced tile by tile: they match libheif's whole decode resized,
// including the grid's own turns, mirrors and clean aperture, and a damaged box structure gives
// the reader's error, never a crash.

#include "imaging/codecs/HeifGridThumbnail.hpp"

#include "fixtures/HostileImages.hpp"
#include "fixtures/ScopedDecodeCaps.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/Error.hpp"
#include "imaging/bitmap/Resize.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/FileBytes.hpp"
#include "imaging/codecs/ImageDecoder.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

constexpr int pictureWidth = 250;
constexpr int pictureHeight = 180;
constexpr int tileSide = 64;
constexpr int columns = 4; // 4 × 3 tiles of 64 cover 256 × 192: the last ones are cut off

// Red grows to the right, green downwards: any turn, mirror or misplaced tile shows.
std::vector<std::uint8_t> ramp() {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < pictureHeight; ++y)
    for (int x = 0; x < pictureWidth; ++x) {
      pixels.push_back(static_cast<std::uint8_t>(x * 255 / (pictureWidth - 1)));
      pixels.push_back(static_cast<std::uint8_t>(y * 255 / (pictureHeight - 1)));
      pixels.push_back(128);
    }
  return pixels;
}

const std::vector<fixtures::HeicTile>& rampTiles() {
  static const std::vector<fixtures::HeicTile> tiles =
      fixtures::encodeHeicTiles(ramp(), pictureWidth, pictureHeight, tileSide, tileSide);
  return tiles;
}

std::vector<std::byte> bytesOf(const std::string& text) {
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  return {data, data + text.size()};
}

std::string textOf(const std::filesystem::path& path) {
  const std::vector<std::byte> bytes = readFileBytes(path, std::int64_t{1} << 30);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string rampGrid(const fixtures::TempDir& dir, const fixtures::HeicGridLook& look = {}) {
  fixtures::writeHeicTiles(dir / "grid.heic", rampTiles(), tileSide, tileSide, columns,
                           pictureWidth, pictureHeight, look);
  return textOf(dir / "grid.heic");
}

struct Difference {
  double mean = 0;
  int max = 0;
};

// Over the colour channels of two U8 bitmaps of one size.
Difference differenceOf(const Bitmap& a, const Bitmap& b) {
  Difference out;
  std::int64_t total = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width * 4; ++x) {
      if (x % 4 == 3)
        continue;
      const int d = std::abs(std::to_integer<int>(a.row(y)[x]) - std::to_integer<int>(b.row(y)[x]));
      total += d;
      out.max = std::max(out.max, d);
    }
  out.mean = static_cast<double>(total) / (a.width * a.height * 3.0);
  return out;
}

// The thumbnail of a damaged file: an ImagingError or a bitmap, nothing else.
void expectErrorOrThumbnail(const std::string& file) {
  const std::vector<std::byte> bytes = bytesOf(file);
  try {
    decodeHeifGridThumbnail(bytes, 48);
  } catch (const ImagingError&) {
  }
}

void expectError(const std::string& file, const char* what) {
  const std::vector<std::byte> bytes = bytesOf(file);
  try {
    decodeHeifGridThumbnail(bytes, 48);
    ADD_FAILURE() << "decoded: " << what;
  } catch (const ImagingError& error) {
    EXPECT_NE(std::string(error.what()).find("HEIF"), std::string::npos) << error.what();
  }
}

// Where the box of this type starts (its size field), searching from `from`.
std::size_t boxAt(const std::string& file, const std::string& type, std::size_t from = 0) {
  const std::size_t at = file.find(type, from);
  EXPECT_NE(at, std::string::npos) << type;
  return at - 4;
}

void putBig(std::string& file, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    file[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

} // namespace

TEST(HeifGridThumbnailTest, MatchesTheWholeDecodeResized) {
  if (rampTiles().empty())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  const struct {
    const char* name;
    fixtures::HeicGridLook look;
  } cases[] = {
      {"upright", {}},
      {"quarter turn", {0, 0, 1, -1}},
      {"three quarter turns, then top and bottom swapped", {0, 0, 3, 0}},
      {"left and right swapped", {0, 0, 0, 1}},
      {"clean aperture, then a half turn", {200, 150, 2, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    const std::vector<std::byte> file = bytesOf(rampGrid(dir, c.look));
    Bitmap whole = decodeImage(dir / "grid.heic");
    reduceToFit(whole, 64);
    const std::optional<Bitmap> tiled = decodeHeifGridThumbnail(file, 64);
    ASSERT_TRUE(tiled);
    ASSERT_EQ(tiled->width, whole.width);
    ASSERT_EQ(tiled->height, whole.height);
    ASSERT_EQ(tiled->format, SampleFormat::U8);
    const Difference difference = differenceOf(*tiled, whole);
    EXPECT_LT(difference.mean, 1.0);
    EXPECT_LT(difference.max, 6);
  }
}

// A non-grid primary image is left to the whole decode.
TEST(HeifGridThumbnailTest, OnlyGridsAreReducedTileByTile) {
  fixtures::TempDir dir;
  if (rampTiles().empty())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  fixtures::writeHeicTiles(dir / "one.heic", {rampTiles().front()}, tileSide, tileSide, 1, tileSide,
                           tileSide);
  std::string file = textOf(dir / "one.heic");
  // The grid item (2) as primary, then the tile (1).
  EXPECT_TRUE(decodeHeifGridThumbnail(bytesOf(file), 32));
  putBig(file, boxAt(file, "pitm") + 12, 1, 2);
  EXPECT_FALSE(decodeHeifGridThumbnail(bytesOf(file), 32));
}

// Decode work is counted once per distinct coded tile, each decode as at least 256 × 256 pixels,
// against the pixel cap: four references to one picture pass where four pictures do not.
TEST(HeifGridThumbnailTest, DecodeWorkIsCountedOncePerDistinctTile) {
  fixtures::TempDir dir;
  if (!fixtures::writeHeicGrid(dir / "shared.heic", 64, 64, 2, 2, 128, 128))
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  fixtures::writeHeicTiles(dir / "distinct.heic",
                           {rampTiles()[0], rampTiles()[1], rampTiles()[4], rampTiles()[5]},
                           tileSide, tileSide, 2, 128, 128);
  const fixtures::ScopedDecodeCaps capped([](DecodeCaps& caps) { caps.maxPixels = 3 * 256 * 256; });
  const std::optional<Bitmap> shared =
      decodeHeifGridThumbnail(bytesOf(textOf(dir / "shared.heic")), 32);
  EXPECT_TRUE(shared && shared->width == 32);
  try {
    decodeHeifGridThumbnail(bytesOf(textOf(dir / "distinct.heic")), 32);
    ADD_FAILURE() << "decoded";
  } catch (const ImagingError& error) {
    EXPECT_NE(std::string(error.what()).find("too costly for a thumbnail"), std::string::npos)
        << error.what();
  }
}

TEST(HeifGridThumbnailTest, DamagedStructuresGiveTheReadersError) {
  if (rampTiles().empty())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  fixtures::TempDir dir;
  const std::string file = rampGrid(dir);
  const std::size_t dimg = boxAt(file, "dimg");
  const auto changed = [&](std::size_t at, std::uint32_t value, int size) {
    std::string out = file;
    putBig(out, at, value, size);
    return out;
  };
  // dimg: size, type, from (the grid, 13), count, the tiles 1 … 12.
  const std::uint32_t grid = 13;
  expectError(changed(dimg + 10, 11, 2), "fewer tiles than rows × columns");
  expectError(changed(dimg + 12, 999, 2), "a tile that does not exist");
  expectError(changed(dimg + 12, grid, 2), "the grid as its own tile");
  expectError(changed(boxAt(file, "iloc") + 8, 0x03000000, 4), "unknown location version");
  expectError(changed(boxAt(file, "ipco"), 0x7FFFFFF0, 4), "a box larger than its parent");
  expectError(changed(boxAt(file, "ipma"), 9, 4), "a box smaller than its fields");
  expectError(changed(boxAt(file, "iinf"), 1, 4), "a 64-bit size past the end");
  expectError(changed(boxAt(file, "mdat"), 0x7FFFFFF0, 4), "coded data past the end");
  expectError(file.substr(0, boxAt(file, "idat") + 10), "cut off in the grid descriptor");
  for (std::size_t cut = 0; cut < file.size(); cut += 97)
    expectError(file.substr(0, cut), "cut off");
}

// Every byte of the boxes before the coded data, changed in turn: errors or thumbnails, never a
// crash or another exception.
TEST(HeifGridThumbnailTest, AnyChangedByteOfTheBoxesIsSurvived) {
  fixtures::TempDir dir;
  const std::vector<fixtures::HeicTile> two =
      fixtures::encodeHeicTiles(std::vector<std::uint8_t>(32 * 16 * 3, 100), 32, 16, 16, 16);
  if (two.empty())
    GTEST_SKIP() << "libheif has no HEVC encoder here";
  fixtures::writeHeicTiles(dir / "two.heic", two, 16, 16, 2, 32, 16, {0, 0, 1, 0});
  const std::string file = textOf(dir / "two.heic");
  const std::size_t mdat = boxAt(file, "mdat");
  for (std::size_t at = 0; at < mdat; ++at)
    for (const char mask : {'\x01', '\x80', '\xFF'}) {
      std::string changed = file;
      changed[at] = static_cast<char>(changed[at] ^ mask);
      expectErrorOrThumbnail(changed);
    }
}
