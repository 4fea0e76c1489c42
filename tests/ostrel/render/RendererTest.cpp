/*
 * Checks rendering end to end, from an image file on disk to the pixels of a preview. Fixtures
 * write small pictures into a temporary directory, a Photo pairs a path with a Recipe, and the
 * renderer answers with an image, a size or an error message. Both routes are exercised: the
 * static calls, which take one photo and its recipe, and PreviewSource, which is built once with a
 * limit and then handed a succession of recipes. Geometry is judged by where four coloured
 * quadrants end up, tone by comparing pixel bytes. A photo must be made after its file is written,
 * because it carries a stamp that is checked against the file.
 */
#include "ostrel/render/Renderer.hpp"

#include "fixtures/Errors.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/model/CropGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using fixtures::errorOf;
using namespace ostrel;
namespace fs = std::filesystem;

// Binary mode keeps the bytes exact, which matters because callers cut or patch the result and
// write it back as an image. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The RGB of a pixel of an 8-bit preview.
std::array<int, 3> pixel(const imaging::PixelBuffer& image, int x, int y) {
  // Pixels are four bytes wide, so x = 3 starts 12 bytes into the row. Going through row(y) avoids
  // assuming that rows follow each other without padding.
  const std::byte* p = image.row(y) + 4 * static_cast<std::size_t>(x);
  return {static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])};
}

// Which of the quadrant colours (0 red, 1 green, 2 blue, 3 white) a pixel is closest to.
int quadrantAt(const imaging::PixelBuffer& image, int x, int y) {
  // Nearest colour by squared RGB distance rather than equality, because JPEG compression and
  // resampling shift the values a little.
  const auto rgb = pixel(image, x, y);
  int best = -1;
  // Larger than any possible distance, which is at most 3 × 255² = 195075, so the first colour
  // always replaces it and the result is never -1.
  int bestDistance = 1 << 30;
  for (int i = 0; i < 4; ++i) {
    int distance = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = rgb[c] - fixtures::quadrantColours[i][c];
      distance += d * d;
    }
    // Strictly less, so on a tie the lower index wins.
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// Quadrants at the four corners: top-left, top-right, bottom-left, bottom-right.
std::array<int, 4> corners(const imaging::PixelBuffer& image) {
  // Samples lie one pixel inside the edges, away from blending at the border: a 64 × 48 image is
  // read at x = 1 and 62, y = 1 and 46. The image must be at least 2 pixels in each direction, or
  // the coordinates fall outside it.
  const int r = image.width - 2;
  const int b = image.height - 2;
  return {quadrantAt(image, 1, 1), quadrantAt(image, r, 1), quadrantAt(image, 1, b),
          quadrantAt(image, r, b)};
}

// GoogleTest builds a new fixture object for each test, so each one has its own directory and file
// names such as a.jpg can be reused between tests.
class RendererTest : public ::testing::Test {
protected:
  fixtures::TempDir dir;

  Photo photoOf(const fs::path& path, const Recipe& recipe = Recipe()) {
    Photo photo(path);
    photo.recipe = recipe;
    return photo;
  }
};

TEST_F(RendererTest, ChecksBeforeDecoding) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::quadrants(64, 48));
  const Photo photo = photoOf(dir / "a.jpg");
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(photo, 0); }), "预览尺寸无效");
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(photo, -5); }), "预览尺寸无效");
  EXPECT_EQ(errorOf([&] { Renderer::PreviewSource(photo, 0); }), "预览尺寸无效");

  // Copies of the valid photo are spoiled in one respect each, so the message can be traced to
  // that single fault.
  Photo invalid = photo;
  invalid.recipe.exposure = 6;
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(invalid, 100); }), "编辑参数无效");
  EXPECT_EQ(errorOf([&] { Renderer::originalSize(invalid); }), "编辑参数无效");
  // Built while the file is still there and reused after its removal below, to show that render
  // checks the recipe and the file itself instead of relying on the checks made at construction.
  Renderer::PreviewSource source(photo, 100);
  EXPECT_EQ(errorOf([&] { source.render(invalid.recipe); }), "编辑参数无效");

  Photo unstamped = photo;
  unstamped.stamp.reset();
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(unstamped, 100); }), "请重新关联原片");
  Photo changed = photo;
  // The file is untouched; a stamp that is one byte off is enough to make it count as a different
  // original.
  changed.stamp->bytes += 1;
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(changed, 100); }), "请重新关联原片");
  EXPECT_EQ(errorOf([&] { Renderer::originalSize(changed); }), "请重新关联原片");

  // Has to come last, since the cases above need the file. The photo still holds its stamp, so a
  // missing file is told apart from a changed one by its message.
  fs::remove(dir / "a.jpg");
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(photo, 100); }), "原片离线或无法读取");
  EXPECT_EQ(errorOf([&] { Renderer::originalSize(photo); }), "原片离线或无法读取");
  EXPECT_EQ(errorOf([&] { source.render(Recipe()); }), "原片离线或无法读取");
  EXPECT_EQ(errorOf([&] { Renderer::PreviewSource(photo, 10); }), "原片离线或无法读取");
}

TEST_F(RendererTest, UnreadableFilesGiveTheirMessages) {
  dir.write("text.jpg", "not an image at all, just some text to fill the header bytes");
  dir.write("text.dng", "not an image at all, just some text to fill the header bytes");
  // Valid JPEG data under a raw extension. The expected message is the raw one, so a name with a
  // raw extension is not quietly decoded as an ordinary picture.
  fixtures::writeJpeg(dir / "jpeg.dng", fixtures::quadrants(64, 48));
  fs::copy_file(dir / "jpeg.dng", dir / "jpeg.NEF");
  const std::string jpeg = readFile(dir / "jpeg.dng");
  // Keeps the first third: the file still begins like a JPEG, but its picture data breaks off.
  dir.write("truncated.jpg", jpeg.substr(0, jpeg.size() / 3));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"text.jpg", "无法读取照片"},           {"text.dng", "RAW 已损坏或系统不支持"},
      {"jpeg.dng", "RAW 已损坏或系统不支持"}, // a raw extension without raw content
      {"jpeg.NEF", "RAW 已损坏或系统不支持"}, {"truncated.jpg", "无法读取照片"},
  };
  for (const auto& [name, message] : cases) {
    const Photo photo = photoOf(dir / name);
    EXPECT_EQ(errorOf([&] { Renderer::renderPreview(photo, 32); }), message) << name;
    // Repeated without a limit, because a reduced and a full-size decode must fail with the same
    // message.
    EXPECT_EQ(errorOf([&] { Renderer::renderPreview(photo, std::nullopt); }), message) << name;
  }
  EXPECT_EQ(errorOf([&] { Renderer::originalSize(photoOf(dir / "text.jpg")); }), "无法读取照片");
  EXPECT_EQ(errorOf([&] { Renderer::originalSize(photoOf(dir / "jpeg.dng")); }),
            "RAW 已损坏或系统不支持");
}

TEST_F(RendererTest, HugeImagesAreRefusedBeforeAllocation) {
  // A valid small JPEG whose frame header claims 65000 × 65000 pixels.
  fixtures::writeJpeg(dir / "small.jpg", fixtures::solid(16, 16, 10, 20, 30));
  std::string bytes = readFile(dir / "small.jpg");
  // FF C0 marks a baseline frame header in JPEG. After the two marker bytes come a two-byte length
  // and one byte of precision, so the height starts at offset 5 and the width at offset 7.
  const std::size_t frame = bytes.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // Both fields are big-endian 16-bit numbers: 0xFDE8 = 65000.
  for (std::size_t at : {frame + 5, frame + 7}) {
    bytes[at] = static_cast<char>(0xFD);
    bytes[at + 1] = static_cast<char>(0xE8);
  }
  // The photo is made from the patched file, so its stamp matches and the refusal comes from the
  // claimed size, not from the stamp check.
  const Photo photo = photoOf(dir.write("huge.jpg", bytes));
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(photo, std::nullopt); }), "无法读取照片");
  EXPECT_EQ(errorOf([&] { Renderer::renderPreview(photo, 256); }), "无法读取照片");
}

TEST_F(RendererTest, DefaultRecipeGivesTheDecodedSizeUpToTheLimit) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::quadrants(64, 48));
  fixtures::writePng(dir / "a.png", fixtures::quadrants(64, 48));
  fixtures::writeTiff(dir / "a.tiff", fixtures::quadrants(64, 48), 16);
  std::vector<std::string> names = {"a.jpg", "a.png", "a.tiff"};
  // HEIC joins the list only if the fixture reports that it could write the file; otherwise the
  // test goes on with the other formats.
  if (fixtures::writeHeic(dir / "a.heic", fixtures::quadrants(64, 48))) {
    names.push_back("a.heic");
  }
  struct Case {
    std::optional<int> limit;
    int width;
    int height;
  };
  // The limit applies to the long side and never enlarges: 1000 leaves 64 × 48 alone and 32 halves
  // it. With limit 1 the short side would be 0.75 and must come out as 1, not 0.
  const std::vector<Case> cases = {
      {std::nullopt, 64, 48}, {1000, 64, 48}, {64, 64, 48}, {32, 32, 24}, {1, 1, 1}};
  for (const std::string& name : names) {
    const Photo photo = photoOf(dir / name);
    for (const Case& item : cases) {
      const Renderer::RenderedPreview preview = Renderer::renderPreview(photo, item.limit);
      EXPECT_EQ(preview.image.width, item.width) << name << " " << item.limit.value_or(0);
      EXPECT_EQ(preview.image.height, item.height) << name << " " << item.limit.value_or(0);
      EXPECT_EQ(preview.image.format, imaging::PixelFormat::RGBA8);
      EXPECT_EQ(preview.image.colorSpace, imaging::ColorSpace::SRGB);
    }
    const Renderer::RenderedPreview full = Renderer::renderPreview(photo, std::nullopt);
    // Checked on the full render because corners() needs at least two pixels each way, which the 1
    // × 1 case does not have.
    EXPECT_EQ(corners(full.image), (std::array<int, 4>{0, 1, 2, 3})) << name;
    EXPECT_EQ(full.inputSize, (Size{64, 48})) << name;
    EXPECT_EQ(Renderer::originalSize(photo), (Size{64, 48})) << name;
  }
}

TEST_F(RendererTest, OrientationOfTheFileAndQuarterTurnsOfTheRecipe) {
  const fixtures::RgbImage upright = fixtures::quadrants(64, 48);
  fixtures::writeOrientedJpeg(dir / "six.jpg", 6, 64, 48);
  // The pixels are stored turned and the tag says how to undo it, so a decoder that ignored the
  // tag would give swapped sides and misplaced quadrants.
  fixtures::writeTiff(dir / "eight.tif", fixtures::storedForOrientation(upright, 8), 8,
                      fixtures::TiffColour::RGB, {}, 8);
  std::vector<std::string> names = {"six.jpg", "eight.tif"};
  if (fixtures::writeHeic(dir / "three.heic", fixtures::storedForOrientation(upright, 3), 3)) {
    names.push_back("three.heic");
  }
  for (const std::string& name : names) {
    const Photo photo = photoOf(dir / name);
    EXPECT_EQ(Renderer::originalSize(photo), (Size{64, 48})) << name;
    const auto preview = Renderer::renderPreview(photo, std::nullopt);
    EXPECT_EQ(corners(preview.image), (std::array<int, 4>{0, 1, 2, 3})) << name;
  }

  // Quarter turns clockwise: the left column becomes the top row.
  const std::vector<std::array<int, 4>> turned = {
      {0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};
  // The recipe's turns come on top of the file's own orientation, hence the use of six.jpg: turn 0
  // must already be upright, and turn 1 brings bottom-left (2) to the top-left.
  for (int rotation = 0; rotation < 4; ++rotation) {
    Recipe recipe;
    recipe.rotation = rotation;
    const auto result = Renderer::renderPreview(photoOf(dir / "six.jpg", recipe), 32);
    EXPECT_EQ(corners(result.image), turned[rotation]) << rotation;
    // The 32 × 24 picture stands on end after an odd number of turns, so its width becomes 24.
    EXPECT_EQ(result.image.width, rotation % 2 ? 24 : 32) << rotation;
    // The input size stays the decoded size before the quarter turns.
    EXPECT_EQ(result.inputSize, (Size{32, 24})) << rotation;
  }
}

TEST_F(RendererTest, CropFramingDecodesEnoughForTheLimit) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::quadrants(400, 300));
  Recipe recipe;
  recipe.left = 0.25;
  recipe.right = 0.25;
  // Decode limit ceil(100 / 0.5) = 200: the input is 200 × 150, the crop 100 × 150, reduced to
  // a long side of 100.
  const auto preview = Renderer::renderPreview(photoOf(dir / "a.jpg", recipe), 100);
  EXPECT_EQ(preview.inputSize, (Size{200, 150}));
  // 100 × 150 scaled by 100 / 150 gives a width of 66.7, rounded to 67.
  EXPECT_EQ(preview.image.width, 67);
  EXPECT_EQ(preview.image.height, 100);
  // The crop keeps the middle half: red and green meet in the middle of the top row.
  EXPECT_EQ(quadrantAt(preview.image, 2, 2), 0);
  EXPECT_EQ(quadrantAt(preview.image, 64, 2), 1);
  EXPECT_EQ(quadrantAt(preview.image, 2, 97), 2);

  // A limit above the cropped size: no enlargement.
  const auto full = Renderer::renderPreview(photoOf(dir / "a.jpg", recipe), 5000);
  // The decode limit would be 5000 / 0.5 = 10000, far above the file's 400, so the whole picture
  // is decoded at its own size and the crop keeps 200 of 400 columns.
  EXPECT_EQ(full.inputSize, (Size{400, 300}));
  EXPECT_EQ(full.image.width, 200);
  EXPECT_EQ(full.image.height, 300);
}

TEST_F(RendererTest, StraightenFramingReadsTheSizesInTheFile) {
  // The same upright picture stored plainly and stored turned with orientation 6: the header
  // sizes swap, so both decode at the same limit.
  const fixtures::RgbImage upright = fixtures::quadrants(400, 300);
  fixtures::writeJpeg(dir / "plain.jpg", upright);
  fixtures::JpegOptions turned;
  turned.exif.orientation = 6;
  fixtures::writeJpeg(dir / "six.jpg", fixtures::storedForOrientation(upright, 6), turned);

  Recipe recipe;
  recipe.setAngle(10);
  const CropGeometry geometry(Size{400, 300}, recipe);
  const double frame = std::max(geometry.pixelFrame.width(), geometry.pixelFrame.height());
  // Scales the full long side of 400 so that the straightened frame's long side comes to about 102
  // pixels, two more than asked for; the result is then reduced to exactly 100. Rounding up keeps
  // the decode from falling short.
  const double decodeLimit = std::ceil((100 + 2) * 400 / frame);
  for (const char* name : {"plain.jpg", "six.jpg"}) {
    const auto preview = Renderer::renderPreview(photoOf(dir / name, recipe), 100);
    EXPECT_EQ(std::max(preview.inputSize.width, preview.inputSize.height), decodeLimit) << name;
    EXPECT_EQ(std::max(preview.image.width, preview.image.height), 100) << name;
  }
}

TEST_F(RendererTest, StraightenedCropHasNoEmptyCorners) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::solid(200, 150, 200, 100, 50));
  Recipe recipe;
  recipe.setAngle(-30);
  recipe.top = 0.1;
  const auto preview = Renderer::renderPreview(photoOf(dir / "a.jpg", recipe), std::nullopt);
  const CropGeometry geometry(Size{200, 150}, recipe);
  // Without a limit nothing is scaled, so the output must match the geometry's pixel frame
  // exactly.
  EXPECT_EQ(preview.image.width, geometry.pixelFrame.width());
  EXPECT_EQ(preview.image.height, geometry.pixelFrame.height());
  // Reads the outermost pixels, unlike corners(), because a frame reaching past the tilted picture
  // would show there first.
  for (int y : {0, preview.image.height - 1}) {
    for (int x : {0, preview.image.width - 1}) {
      const std::byte* p = preview.image.row(y) + 4 * x;
      // The fourth byte is alpha: anything below 255 means the corner was not fully covered by the
      // picture.
      EXPECT_EQ(p[3], std::byte{255});
      EXPECT_NEAR(static_cast<int>(p[0]), 200, 3);
    }
  }
}

TEST_F(RendererTest, EmptyImagesHaveNoSize) {
  // Calls adjust directly, since a default-constructed image cannot be reached through a file.
  EXPECT_EQ(errorOf([] { Renderer::adjust(imaging::Image(), Recipe(), 100); }), "照片尺寸无效");
}

TEST_F(RendererTest, ControlsChangeThePictureAndZeroControlsDoNot) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::gradient(64, 48));
  const Photo plain = photoOf(dir / "a.jpg");
  const auto base = Renderer::renderPreview(plain, std::nullopt).image.data;
  // Rendering must be repeatable to the byte; otherwise the inequality checks below could pass
  // without the control having any effect.
  EXPECT_EQ(Renderer::renderPreview(plain, std::nullopt).image.data, base);

  const std::vector<std::function<void(Recipe&)>> edits = {[](Recipe& r) { r.exposure = 1; },
                                                           [](Recipe& r) { r.warmth = 0.5; },
                                                           [](Recipe& r) { r.tint = -0.5; },
                                                           [](Recipe& r) { r.shadows = 0.8; },
                                                           [](Recipe& r) { r.highlights = -1; },
                                                           [](Recipe& r) { r.contrast = 1; },
                                                           [](Recipe& r) { r.saturation = -1; },
                                                           [](Recipe& r) {
                                                             Effects effects;
                                                             effects.vignette = 1;
                                                             r.setAdjustments(effects);
                                                           }};
  // A fresh recipe per edit keeps the controls from adding up, so a failure at index i points to
  // that one control.
  for (std::size_t i = 0; i < edits.size(); ++i) {
    Recipe recipe;
    edits[i](recipe);
    EXPECT_NE(Renderer::renderPreview(photoOf(dir / "a.jpg", recipe), std::nullopt).image.data,
              base)
        << i;
  }
  // Brighter with exposure, greyer without saturation.
  Recipe brighter;
  brighter.exposure = 1;
  const auto bright = Renderer::renderPreview(photoOf(dir / "a.jpg", brighter), std::nullopt);
  const auto original = Renderer::renderPreview(plain, std::nullopt);
  EXPECT_GT(pixel(bright.image, 20, 20)[1], pixel(original.image, 20, 20)[1]);
  Recipe grey;
  grey.saturation = -1;
  const auto greyed = Renderer::renderPreview(photoOf(dir / "a.jpg", grey), std::nullopt);
  const auto rgb = pixel(greyed.image, 40, 10);
  // Without saturation the three channels should agree; the tolerance of 1 leaves room for
  // rounding.
  EXPECT_NEAR(rgb[0], rgb[1], 1);
  EXPECT_NEAR(rgb[1], rgb[2], 1);
}

TEST_F(RendererTest, RawPreviewsTakeTheRawPathWhateverTheName) {
  fixtures::writeGreyDng(dir / "a.dng", 128, 96, 0.2f);
  // The same raw bytes under an ordinary image extension: here the content decides, and the name
  // must not divert it to the ordinary decoder.
  fs::copy_file(dir / "a.dng", dir / "renamed.tif");
  for (const char* name : {"a.dng", "renamed.tif"}) {
    const Photo photo = photoOf(dir / name);
    EXPECT_EQ(Renderer::originalSize(photo), (Size{128, 96})) << name;
    const auto full = Renderer::renderPreview(photo, std::nullopt);
    EXPECT_EQ(full.inputSize, (Size{128, 96})) << name;
    const auto small = Renderer::renderPreview(photo, 64);
    EXPECT_EQ(small.image.width, 64) << name;
    EXPECT_EQ(small.image.height, 48) << name;
  }
}

TEST_F(RendererTest, RawWarmthReturnsToAsShot) {
  fixtures::writeGreyDng(dir / "a.dng", 128, 96, 0.2f);
  Renderer::PreviewSource source(photoOf(dir / "a.dng"), 64);
  Recipe recipe;
  // One source serves all the renders here, so a warmth or tint left over from an earlier render
  // would show up as a byte difference.
  const auto asShot = source.render(recipe);
  EXPECT_EQ(asShot.width, 64);
  recipe.warmth = 1;
  const auto warm = source.render(recipe);
  EXPECT_NE(warm.data, asShot.data);
  // Warmer: more red than blue where the as-shot render is neutral.
  EXPECT_GT(pixel(warm, 32, 24)[0], pixel(warm, 32, 24)[2]);
  // Returning to 0 must give back the as-shot bytes exactly, not merely a close match.
  recipe.warmth = 0;
  EXPECT_EQ(source.render(recipe).data, asShot.data);
  recipe.tint = 0.5;
  EXPECT_NE(source.render(recipe).data, asShot.data);
  recipe.tint = 0;
  EXPECT_EQ(source.render(recipe).data, asShot.data);
}

TEST_F(RendererTest, RawCropCacheHitsOnGeometryAndMissesOnSourceControls) {
  fixtures::writeGreyDng(dir / "a.dng", 128, 96, 0.2f);
  Renderer::PreviewSource source(photoOf(dir / "a.dng"), 64);
  Recipe recipe;
  recipe.left = 0.1;
  const imaging::Image first = source.input(recipe);
  // Three changes at once: if any of them took part in the cache key, the next check would fail.
  recipe.left = 0.2;
  recipe.setAngle(5);
  recipe.contrast = 0.4;
  EXPECT_TRUE(source.input(recipe).isSameAs(first)); // crop, angle, contrast: a hit
  // Crop, angle and contrast keep their values, so the miss can be put down to tint alone;
  // exposure is tried the same way below.
  recipe.tint = 0.1;
  const imaging::Image tinted = source.input(recipe);
  EXPECT_FALSE(tinted.isSameAs(first)); // tint: a miss that decodes again
  EXPECT_TRUE(source.input(recipe).isSameAs(tinted));
  recipe.exposure = 0.5;
  EXPECT_FALSE(source.input(recipe).isSameAs(tinted));

  // Without geometry too: a contrast drag on a raw does not decode again.
  Recipe uncropped;
  // Taken anew because the last input was decoded with tint and exposure set, which this default
  // recipe does not share.
  const imaging::Image once = source.input(uncropped);
  uncropped.contrast = 0.5;
  EXPECT_TRUE(source.input(uncropped).isSameAs(once));

  // Renders through the cache equal renders without it.
  Recipe cropped;
  cropped.top = 0.25;
  cropped.warmth = 0.3;
  // A second source with no earlier inputs supplies the reference render.
  Renderer::PreviewSource fresh(photoOf(dir / "a.dng"), 64);
  const auto direct = fresh.render(cropped);
  // The result is dropped on purpose: the call leaves the input for this recipe in the cache, so
  // that the following render can use it.
  source.input(cropped);
  EXPECT_EQ(source.render(cropped).data, direct.data);
}

// Unlike renderPreview, which raises the decode limit to make up for a crop, the source stays at
// its own limit whatever the recipe, so a cropped render can be smaller than that limit.
TEST_F(RendererTest, PreviewSourceDecodesTheWholeFrameAtTheLimit) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::gradient(96, 64));
  Recipe recipe;
  recipe.rotation = 1;
  recipe.exposure = 0.3;
  recipe.top = 0.1;
  Renderer::PreviewSource source(photoOf(dir / "a.jpg"), 48);
  const auto image = source.render(recipe);
  // Decoded at 48 × 32 without framing, turned to 32 × 48, then 5 rows cropped from the top.
  EXPECT_EQ(image.width, 32);
  // The top crop is 0.1 × 48 = 4.8 rows, which becomes 5, and 48 - 5 = 43. The crop is measured on
  // the turned picture; on the unturned 32 rows it would be about 3.
  EXPECT_EQ(image.height, 43);
}

} // namespace
