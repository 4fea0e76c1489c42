/*
 * Checks the export settings in two parts. The first needs no picture: defaults, format names and
 * JSON, file names built from prefix and index, refused prefixes and valid ranges. The second uses
 * a fixture that writes synthetic originals into a temporary folder, encodes them with chosen
 * options and, where pixels or metadata matter, decodes the result again. Encoding returns the
 * whole file as a string, which lets tests compare exports byte for byte.
 */
#include "ostrel/render/ExportOptions.hpp"

#include "fixtures/Errors.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "imaging/text/TextLine.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <tbb/global_control.h>

namespace {

using fixtures::errorOf;
using namespace ostrel;
namespace fs = std::filesystem;

// Only the path is set and no file needs to exist: building a file name takes nothing but the stem
// from the photo.
Photo photoAt(const std::string& path) {
  Photo photo;
  photo.path = path;
  return photo;
}

TEST(ExportOptionsTest, DefaultsAndFormats) {
  const ExportOptions options;
  EXPECT_EQ(options.format, ExportOptions::Format::jpeg);
  EXPECT_EQ(options.quality, 0.94);
  EXPECT_FALSE(options.longEdge);
  EXPECT_EQ(options.prefix, "");
  EXPECT_EQ(options.watermark, "");
  EXPECT_FALSE(options.displayP3);
  EXPECT_FALSE(options.cameraInfo);
  EXPECT_TRUE(options.hasValidSettings());

  ExportOptions other;
  // Equality is exact, so even a difference of 0.0000001 in quality makes two settings unequal.
  other.quality = 0.9400001;
  EXPECT_NE(options, other);

  const std::vector<std::tuple<ExportOptions::Format, std::string, std::string>> formats = {
      {ExportOptions::Format::jpeg, "JPEG", "jpg"},
      {ExportOptions::Format::png, "PNG", "png"},
      {ExportOptions::Format::tiff, "TIFF", "tiff"}};
  // Must hold before the loop, which uses one index for both lists. The table therefore also fixes
  // the order of the formats.
  ASSERT_EQ(ExportOptions::allFormats.size(), formats.size());
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const auto& [format, name, extension] = formats[i];
    EXPECT_EQ(ExportOptions::allFormats[i], format);
    EXPECT_EQ(rawValue(format), name);
    EXPECT_EQ(fileExtension(format), extension);
    EXPECT_EQ(formatNamed(name), format);
    EXPECT_EQ(toJson(format), "\"" + name + "\"");
    EXPECT_EQ(fromJson<ExportOptions::Format>("\"" + name + "\""), format);
  }
  // Names match exactly, including case, and a file extension such as JPG is not accepted in place
  // of the name.
  for (const char* name : {"jpeg", "Png", "JPG", "", "TIF"}) {
    EXPECT_FALSE(formatNamed(name)) << name;
  }
  // Reading JSON is just as strict: an unknown name and a value that is not a string both throw
  // instead of falling back to a default.
  EXPECT_THROW(fromJson<ExportOptions::Format>("\"jpeg\""), JsonError);
  EXPECT_THROW(fromJson<ExportOptions::Format>("1"), JsonError);
}

TEST(ExportOptionsTest, FileNames) {
  struct Case {
    std::string prefix;
    int index;
    ExportOptions::Format format;
    std::string path;
    std::string expected;
  };
  // The prefix is trimmed first, including the ideographic space U+3000. If nothing is left, the
  // original's stem is used and the index dropped: blanks with index 7 give IMG_1.tiff. Otherwise
  // the index is padded to at least four digits, so 42 becomes 0042 while 12345 stays whole. The
  // extension follows the export format, not the original.
  const std::vector<Case> cases = {
      {" trip\n", 3, ExportOptions::Format::png, "/p/IMG_9.JPG", "trip-0003.png"},
      {"", 1, ExportOptions::Format::jpeg, "/p/IMG_1.CR3", "IMG_1.jpg"},
      {" \t\u3000", 7, ExportOptions::Format::tiff, "/p/IMG_1.CR3", "IMG_1.tiff"},
      {"", 1, ExportOptions::Format::jpeg, "/p/a.b.heic", "a.b.jpg"},
      {"", 1, ExportOptions::Format::png, "/p/noextension", "noextension.png"},
      {"x", 12345, ExportOptions::Format::jpeg, "/p/a.jpg", "x-12345.jpg"},
      {"旅行 日记", 42, ExportOptions::Format::jpeg, "/p/a.jpg", "旅行 日记-0042.jpg"},
      {"a.b", 1, ExportOptions::Format::jpeg, "/p/a.jpg", "a.b-0001.jpg"},
      {std::string(180, 'a'), 1, ExportOptions::Format::jpeg, "/p/a.jpg",
       std::string(180, 'a') + "-0001.jpg"},
  };
  for (const Case& item : cases) {
    ExportOptions options;
    options.prefix = item.prefix;
    options.format = item.format;
    EXPECT_EQ(options.filename(photoAt(item.path), item.index), item.expected) << item.prefix;
  }

  // Each of these characters takes three bytes in UTF-8, so 60 of them reach exactly the 180 bytes
  // that are still allowed.
  std::string cjk;
  for (int i = 0; i < 60; ++i) {
    cjk += "照";
  }
  ASSERT_EQ(cjk.size(), 180u);
  ExportOptions options;
  options.prefix = cjk;
  EXPECT_EQ(options.filename(photoAt("/p/a.jpg"), 1), cjk + "-0001.jpg");
}

TEST(ExportOptionsTest, RefusedPrefixes) {
  // Trimming comes before the tests, so the second case starts with a dot despite its leading
  // space. A tab inside the text is refused, although one at either end would be trimmed. The last
  // case has 180 characters but 179 + 3 = 182 bytes, which shows that the limit counts bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".hidden", "前缀不能以点开头"},
      {" .a:b", "前缀不能以点开头"}, // the dot is tested before the colon
      {"a:b", "前缀不能包含 /、冒号或控制字符"},
      {"a/b", "前缀不能包含 /、冒号或控制字符"},
      {"a\tb", "前缀不能包含 /、冒号或控制字符"},
      {"a\x7f", "前缀不能包含 /、冒号或控制字符"},
      {"a\u200Eb", "前缀不能包含 /、冒号或控制字符"}, // left-to-right mark (Cf)
      {"a\u202Egpj.exe", "前缀不能包含 /、冒号或控制字符"},
      {"a\xff", "前缀不能包含 /、冒号或控制字符"}, // not UTF-8
      {std::string(181, 'a'), "文件名前缀过长"},
      {std::string(179, 'a') + "照", "文件名前缀过长"},
  };
  for (const auto& [prefix, message] : cases) {
    ExportOptions options;
    options.prefix = prefix;
    EXPECT_EQ(errorOf([&] { options.filename(photoAt("/p/a.jpg"), 1); }), message) << prefix;
  }
}

TEST(ExportOptionsTest, SettingsRanges) {
  // NaN is false in every ordered comparison, so a check that only asks whether quality is below 0
  // or above 1 would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both ends of each range are valid: 0 and 1 for quality, 1 and 65535 for the long edge. No long
  // edge at all is valid too.
  const std::vector<std::tuple<double, std::optional<int>, bool>> cases = {
      {1.0, std::nullopt, true},
      {0.0, std::nullopt, true},
      {1.01, std::nullopt, false},
      {-0.01, std::nullopt, false},
      {nan, std::nullopt, false},
      {0.5, 65535, true},
      {0.5, 1, true},
      {0.5, 65536, false},
      {0.5, 0, false},
      {0.5, -3, false},
  };
  for (const auto& [quality, edge, valid] : cases) {
    ExportOptions options;
    options.quality = quality;
    options.longEdge = edge;
    EXPECT_EQ(options.hasValidSettings(), valid) << quality << " " << edge.value_or(-1);
  }
}

// Encoding: a photo with camera fields and an orientation, exported and read back.
class ExportEncodeTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so files of the same name in different
  // tests do not meet.
  fixtures::TempDir dir;

  Photo camera() {
    fixtures::JpegOptions options;
    options.exif.make = "Pelorin";
    options.exif.model = "Model 7";
    options.exif.lensModel = "Prime 35";
    options.exif.dateTimeOriginal = "2024:05:06 07:08:09";
    options.exif.exposureTime = 1.0 / 250;
    options.exif.fNumber = 2.8;
    options.exif.focalLength = 35;
    options.exif.iso = 400;
    options.exif.orientation = 6;
    options.exif.thumbnail = true;
    // The pixels are stored turned to suit orientation 6, which swaps width and height. The file
    // therefore holds 48 × 64 pixels, and applying the tag gives the upright 64 × 48 picture.
    fixtures::writeJpeg(dir / "camera.jpg",
                        fixtures::storedForOrientation(fixtures::quadrants(64, 48), 6), options);
    return Photo(dir / "camera.jpg");
  }

  // Encodes, writes the bytes to a file and returns its path.
  fs::path exported(const Photo& photo, const ExportOptions& options, const std::string& name) {
    return dir.write(name, options.encode(photo));
  }
};

// Null when the key is absent. The value found belongs to the properties passed in, so the caller
// keeps those alive while using the result.
const imaging::PropertyDictionary* dictionary(const imaging::PropertyDictionary& properties,
                                              std::string_view name) {
  const auto found = properties.find(name);
  return found == properties.end() ? nullptr : found->second.dictionary();
}

// A missing key and a value that is not text both give an empty string, so a comparison fails with
// a readable message instead of dereferencing nothing.
std::string textAt(const imaging::PropertyDictionary& properties, std::string_view name) {
  const auto found = properties.find(name);
  return found != properties.end() && found->second.text() ? *found->second.text() : "";
}

TEST_F(ExportEncodeTest, ReadBackHasTheSizeProfileAndOnlyTheAskedMetadata) {
  const Photo photo = camera();
  // Three formats, two profiles and camera data on or off make twelve exports. The label tells
  // them apart in a failure message.
  for (const ExportOptions::Format format : ExportOptions::allFormats) {
    for (const bool p3 : {false, true}) {
      for (const bool cameraInfo : {false, true}) {
        ExportOptions options;
        options.format = format;
        options.displayP3 = p3;
        options.cameraInfo = cameraInfo;
        const std::string label =
            std::string(rawValue(format)) + (p3 ? " P3" : " sRGB") + (cameraInfo ? " camera" : "");
        const fs::path file = exported(photo, options, "out." + std::string(fileExtension(format)));
        const imaging::Bitmap back = imaging::decodeImage(file);
        EXPECT_EQ(back.width, 64) << label; // upright: the file's orientation is applied
        EXPECT_EQ(back.height, 48) << label;
        // TIFF keeps 16 bits per channel; JPEG and PNG are written with 8.
        EXPECT_EQ(back.format, format == ExportOptions::Format::tiff ? imaging::SampleFormat::U16
                                                                     : imaging::SampleFormat::U8)
            << label;
        const imaging::PropertyDictionary properties = imaging::readImageProperties(file);
        EXPECT_EQ(textAt(properties, imaging::property::profileName),
                  p3 ? "Display P3" : "sRGB IEC61966-2.1")
            << label;
        // The pixels are already upright, so the tag must be absent or 1. Carrying over the
        // original's 6 would make viewers turn the picture a second time.
        const auto orientation = properties.find(imaging::property::orientation);
        EXPECT_TRUE(orientation == properties.end() ||
                    (orientation->second.integer() && *orientation->second.integer() == 1))
            << label;
        const auto* exif = dictionary(properties, imaging::property::exifDictionary);
        const auto* tiff = dictionary(properties, imaging::property::tiffDictionary);
        if (!cameraInfo) {
          EXPECT_TRUE(!exif || exif->empty()) << label;
          // A TIFF file states its own (upright) orientation; nothing else may be there.
          for (const auto& [key, value] : tiff ? *tiff : imaging::PropertyDictionary()) {
            const bool upright =
                key == imaging::property::orientation && value.integer() && *value.integer() == 1;
            EXPECT_TRUE(upright) << label << " keeps " << key;
          }
          continue;
        }
        // An ASSERT returns from the test, which protects the dereferences that follow.
        ASSERT_TRUE(exif && tiff) << label;
        EXPECT_EQ(textAt(*tiff, imaging::property::make), "Pelorin") << label;
        EXPECT_EQ(textAt(*tiff, imaging::property::model), "Model 7") << label;
        EXPECT_EQ(textAt(*exif, imaging::property::lensModel), "Prime 35") << label;
        EXPECT_EQ(textAt(*exif, imaging::property::dateTimeOriginal), "2024:05:06 07:08:09")
            << label;
        const auto fNumber = exif->find(imaging::property::fNumber);
        ASSERT_NE(fNumber, exif->end()) << label;
        ASSERT_TRUE(fNumber->second.number()) << label;
        // EXIF stores this as a fraction, so 2.8 need not come back as the identical double.
        EXPECT_NEAR(*fNumber->second.number(), 2.8, 1e-6) << label;
        EXPECT_TRUE(exif->contains(imaging::property::isoSpeedRatings)) << label;
        EXPECT_TRUE(exif->contains(imaging::property::exposureTime)) << label;
        EXPECT_TRUE(exif->contains(imaging::property::focalLength)) << label;
      }
    }
  }
}

TEST_F(ExportEncodeTest, LongEdgeReducesAndNeverEnlarges) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::quadrants(64, 48));
  Photo photo(dir / "a.jpg");
  // Cuts the left quarter, 16 of 64 columns, and leaves 48 × 48. The long edge is thus measured on
  // the cropped picture.
  photo.recipe.left = 0.25;
  // An edge of 1000 leaves 48 × 48 as it is, 24 halves it, and 1 still yields a picture of one
  // pixel.
  const std::vector<std::tuple<std::optional<int>, int, int>> cases = {
      {std::nullopt, 48, 48}, {1000, 48, 48}, {24, 24, 24}, {1, 1, 1}};
  for (const auto& [edge, width, height] : cases) {
    ExportOptions options;
    options.format = ExportOptions::Format::png;
    options.longEdge = edge;
    const imaging::Bitmap back = imaging::decodeImage(exported(photo, options, "a.png"));
    EXPECT_EQ(back.width, width) << edge.value_or(0);
    EXPECT_EQ(back.height, height) << edge.value_or(0);
  }
}

TEST_F(ExportEncodeTest, RefusalsComeBeforeAnyWork) {
  Photo missing(dir / "missing.jpg"); // no file, no stamp
  ExportOptions bad;
  bad.quality = 1.5;
  // The photo is missing as well, so the message about the settings shows that they are checked
  // before the original is looked at.
  EXPECT_EQ(errorOf([&] { bad.encode(missing); }), "导出参数无效");
  bad.quality = 0.5;
  bad.longEdge = 0;
  EXPECT_EQ(errorOf([&] { bad.encode(missing); }), "导出参数无效");
  EXPECT_EQ(errorOf([&] { ExportOptions().encode(missing); }), "原片离线或无法读取");

  // A readable photo and valid settings leave cancellation as the only reason to refuse.
  const Photo photo = camera();
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(ExportOptions().encode(photo, CancelToken(stop.get_token())), Cancelled);
}

// A resumed upload finds its pending photo by the digest of a new render, so the bytes must not
// depend on the number of threads: originals of each decoder path, plain and fully developed.
TEST_F(ExportEncodeTest, SameExportGivesTheSameBytesOnAnyNumberOfThreads) {
  // The originals differ in decoder path and content: a plain JPEG, a JPEG with an orientation, a
  // 16-bit PNG and a raw DNG.
  fixtures::writeJpeg(dir / "a.jpg", fixtures::gradient(400, 300));
  fixtures::writeOrientedJpeg(dir / "o6.jpg", 6, 320, 240);
  fixtures::writePng(dir / "a16.png", fixtures::photoLike(300, 200, 5), 16);
  fixtures::writeGreyDng(dir / "a.dng", 256, 192, 0.3f);
  // The values are non-zero so that each of these adjustments really takes part. At zero, a step
  // could be skipped and a dependence on threads would go unseen.
  Recipe recipe;
  recipe.exposure = 0.4;
  recipe.warmth = 0.3;
  recipe.tint = -0.1;
  recipe.highlights = -0.3;
  recipe.shadows = 0.2;
  recipe.contrast = 0.3;
  recipe.saturation = 0.1;
  recipe.setAngle(3);
  recipe.top = 0.1;
  recipe.left = 0.05;
  Effects effects;
  effects.darks = 0.1;
  effects.lights = -0.2;
  effects.sharpness = 0.5;
  effects.denoise = 0.3;
  effects.vignette = 0.4;
  effects.mixer.setMix(ColorMixer::Band::blue, {0.3, 0.2, -0.1});
  LocalGradient gradient;
  gradient.direction = LocalGradient::Direction::top;
  gradient.boundary = -0.2;
  gradient.feather = 0.5;
  gradient.exposure = -0.6;
  effects.setMask(gradient);
  recipe.setAdjustments(effects);
  for (const char* name : {"a.jpg", "o6.jpg", "a16.png", "a.dng"}) {
    for (const bool developed : {false, true}) {
      Photo photo(dir / name);
      if (developed) {
        photo.recipe = recipe;
      }
      for (const ExportOptions::Format format : ExportOptions::allFormats) {
        ExportOptions options;
        options.format = format;
        // The text mixes Latin, a symbol and Chinese, so drawing the watermark is part of what
        // must repeat exactly.
        options.watermark = "© Pelorin 摄影";
        const std::string label = name + std::string(developed ? " developed " : " ") +
                                  std::string(rawValue(format));
        const std::string first = options.encode(photo);
        // Repeated with the thread limit untouched, so a plain difference between runs shows up
        // here and is not blamed on the thread count.
        EXPECT_EQ(options.encode(photo), first) << label;
        for (const int threads : {1, 2, 3, 8}) {
          // The limit lasts as long as this object, so it has to be a named variable that lives
          // through the encode and ends with each pass. It is an upper bound, not a demand for
          // that many threads.
          tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
          EXPECT_EQ(options.encode(photo), first) << label << " on " << threads << " threads";
        }
      }
    }
  }
}

TEST_F(ExportEncodeTest, WatermarkSitsInTheLowerRightCorner) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::solid(300, 200, 40, 60, 90));
  const Photo photo(dir / "a.jpg");
  ExportOptions options;
  options.format = ExportOptions::Format::png;
  const std::string plain = options.encode(photo);
  options.watermark = " \t\n ";
  EXPECT_EQ(options.encode(photo), plain); // only blanks: no watermark

  options.watermark = "Pelorin 摄影";
  const imaging::Bitmap marked = imaging::decodeImage(dir.write("m.png", options.encode(photo)));
  const imaging::Bitmap base = imaging::decodeImage(dir.write("p.png", plain));
  // Equal sizes allow the pixel by pixel walk below, which reads both pictures at the same
  // offsets.
  ASSERT_EQ(marked.data.size(), base.data.size());
  // The font size is 3.2 percent of the shorter edge: 200 × 0.032 = 6.4.
  const double f = 200 * 0.032;
  const imaging::TextLine line("Pelorin 摄影", "Helvetica", f);
  // The box is one font size wider than the text, rounded up to whole pixels.
  const double box = std::ceil(f + line.width());
  int changed = 0;
  int brighter = 0;
  for (int y = 0; y < marked.height; ++y) {
    for (int x = 0; x < marked.width; ++x) {
      // Four bytes per pixel: the PNG comes back with 8-bit channels, alpha last.
      const std::byte* m = marked.row(y) + 4 * x;
      const std::byte* b = base.row(y) + 4 * x;
      if (std::equal(m, m + 4, b)) {
        continue;
      }
      ++changed;
      // Adds 1 where green has risen. The text brightens this dark background while its shadow
      // darkens it, so not each changed pixel counts.
      brighter += m[1] > b[1];
      // Inside the box (plus the shadow's reach): 0.5 f from the right and bottom edges.
      EXPECT_GE(x, 300 - box - 0.5 * f - 2) << x << "," << y;
      // With a font size of 6.4 this is 200 − 16 − 2, so nothing above row 182 may change.
      EXPECT_GE(y, 200 - 2.5 * f - 2) << x << "," << y;
      EXPECT_EQ(m[3], std::byte{255});
    }
  }
  // Both bounds are kept low, because the exact number of covered pixels depends on the font.
  EXPECT_GT(changed, 50);
  EXPECT_GT(brighter, 20);
}

TEST_F(ExportEncodeTest, WatermarkWiderThanTheImageLessOneFontSizeIsRefused) {
  fixtures::writeJpeg(dir / "a.jpg", fixtures::solid(100, 100, 40, 60, 90));
  const Photo photo(dir / "a.jpg");
  // On 100 × 100 the font size is 3.2 and the box may be 96.8 wide: the line at most 92.8.
  std::string fits;
  // The box is rounded up to whole pixels, so under 96.8 it can be 96 at most, and 96 − 3.2 leaves
  // 92.8 for the text. The loop stops at the longest run of W that fits, which makes one more W
  // the shortest that does not.
  while (imaging::TextLine(fits + "W", "Helvetica", 3.2).width() <= 92.8) {
    fits += "W";
  }
  ExportOptions options;
  options.watermark = fits;
  EXPECT_NO_THROW(options.encode(photo));
  // One letter past the limit must be refused with an error, not cut off or shrunk.
  options.watermark = fits + "W";
  EXPECT_EQ(errorOf([&] { options.encode(photo); }), "水印文字过长");
}

} // namespace
