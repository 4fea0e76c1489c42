#include "ostrel/render/ExportOptions.hpp"

#include "imaging/Context.hpp"
#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/codecs/ImageEncoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "imaging/ops/composite/SourceOver.hpp"
#include "imaging/ops/geometry/AffineTransformOp.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "imaging/text/TextLine.hpp"
#include "ostrel/base/EnumNames.hpp"
#include "ostrel/base/Text.hpp"
#include "ostrel/render/Renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace ostrel {

namespace {

constexpr EnumNames<ExportOptions::Format, 3> formatNames({"JPEG", "PNG", "TIFF"});
constexpr std::array<std::string_view, 3> extensions = {"jpg", "png", "tiff"};

// Longest prefix, in UTF-8 bytes: with "-0001.tiff" and a numbered variant the name stays well
// inside the 255 bytes most file systems allow.
constexpr std::size_t maxPrefixBytes = 180;

// True when the text holds "/", ":", a control character (Cc) or a format character (Cf, such
// as the bidirectional overrides that make a name read differently from what it is; the text
// module's rule). Bytes that are not UTF-8 count too: they cannot be shown as a name.
bool hasForbiddenCharacter(std::string_view text) {
  return text.find_first_of("/:") != std::string_view::npos || !Text::isValidUtf8(text) ||
         Text::hasControlOrFormatCharacter(text);
}

// The watermark's typeface; fontconfig resolves it to an installed sans face and falls back per
// character (CJK text draws with an installed CJK font).
constexpr std::string_view watermarkFamily = "Helvetica";

// The camera fields an export may keep, taken from the original's properties. A file without
// properties, or without either dictionary, keeps nothing, and that is no error.
imaging::CameraFields cameraFields(const std::filesystem::path& original) {
  imaging::CameraFields fields;
  imaging::PropertyDictionary properties;
  try {
    properties = imaging::readImageProperties(original);
  } catch (const imaging::ImagingError&) {
    return fields;
  }
  auto dictionary = [&](std::string_view name) -> const imaging::PropertyDictionary* {
    const auto found = properties.find(name);
    return found == properties.end() ? nullptr : found->second.dictionary();
  };
  auto find = [](const imaging::PropertyDictionary& in,
                 std::string_view key) -> const imaging::PropertyValue* {
    const auto found = in.find(key);
    return found == in.end() ? nullptr : &found->second;
  };
  auto text = [&](const imaging::PropertyDictionary& in, std::string_view key) {
    const imaging::PropertyValue* value = find(in, key);
    return value && value->text() ? std::optional<std::string>(*value->text()) : std::nullopt;
  };
  auto number = [&](const imaging::PropertyDictionary& in, std::string_view key) {
    const imaging::PropertyValue* value = find(in, key);
    if (value && value->number()) {
      return std::optional<double>(*value->number());
    }
    if (value && value->integer()) {
      return std::optional<double>(static_cast<double>(*value->integer()));
    }
    return std::optional<double>();
  };
  if (const imaging::PropertyDictionary* exif = dictionary(imaging::property::exifDictionary)) {
    fields.dateTimeOriginal = text(*exif, imaging::property::dateTimeOriginal);
    fields.exposureTime = number(*exif, imaging::property::exposureTime);
    fields.fNumber = number(*exif, imaging::property::fNumber);
    fields.focalLength = number(*exif, imaging::property::focalLength);
    fields.lensModel = text(*exif, imaging::property::lensModel);
    if (const imaging::PropertyValue* iso = find(*exif, imaging::property::isoSpeedRatings)) {
      if (iso->integer()) {
        fields.isoSpeedRatings.push_back(*iso->integer());
      } else if (iso->list()) {
        for (const imaging::PropertyValue& item : *iso->list()) {
          if (item.integer()) {
            fields.isoSpeedRatings.push_back(*item.integer());
          }
        }
      }
    }
  }
  if (const imaging::PropertyDictionary* tiff = dictionary(imaging::property::tiffDictionary)) {
    fields.make = text(*tiff, imaging::property::make);
    fields.model = text(*tiff, imaging::property::model);
  }
  return fields;
}

imaging::EncodedFormat encodedFormat(ExportOptions::Format format) {
  switch (format) {
  case ExportOptions::Format::png:
    return imaging::EncodedFormat::Png;
  case ExportOptions::Format::tiff:
    return imaging::EncodedFormat::Tiff;
  case ExportOptions::Format::jpeg:
    break;
  }
  return imaging::EncodedFormat::Jpeg;
}

// Exports render in tiles as tall as the JPEG encoder's bands (256 rows). Rotation, noise
// reduction and sharpening read a margin around every tile, which neighbouring tiles render
// again; at the preview tiles' 64 rows that margin made a full recipe's export develop a quarter
// to a half more pixels than the picture has. The pixels do not depend on the tiles.
const imaging::Context& exportContext() {
  static const imaging::Context context(imaging::Context::Options{256, 256});
  return context;
}

// The whole picture rendered once, then encoded from the rendered pixels in place.
std::vector<std::uint8_t> encodedWhole(const imaging::Image& image, imaging::PixelFormat format,
                                       imaging::ColorSpace space,
                                       const imaging::EncodeOptions& encoding) {
  imaging::PixelBuffer rendered;
  try {
    rendered = exportContext().render(image, image.extent(), format, space);
  } catch (const imaging::ImagingError&) {
    throw OstrelError("无法生成成片");
  }
  try {
    return imaging::encodeImage(rendered, encoding);
  } catch (const imaging::ImagingError&) {
    throw OstrelError("成片编码失败");
  }
}

// The picture rendered band by band as the JPEG encoder codes it, on all cores, so rendering
// and coding overlap and the whole picture is never held at once. Cancellation is checked before
// each band and between the tiles of a band, so a stop ends the bands in flight within a tile.
std::vector<std::uint8_t> encodedJpeg(const imaging::Image& image, imaging::ColorSpace space,
                                      const imaging::EncodeOptions& encoding,
                                      const CancelToken& cancel) {
  if (image.extent().isEmpty() || image.extent().isInfinite()) {
    throw OstrelError("无法生成成片");
  }
  const imaging::PixelRect whole = imaging::PixelRect::covering(image.extent());
  if (whole.width() > imaging::Limits::maxSide || whole.height() > imaging::Limits::maxSide ||
      whole.area() > imaging::Limits::maxPixels) {
    throw OstrelError("无法生成成片");
  }
  const imaging::JpegRows rows = [&](int top, int bottom) {
    cancel.check();
    const imaging::PixelRect band{whole.x0, whole.y1 - bottom, whole.x1, whole.y1 - top};
    try {
      const imaging::Extent rect{static_cast<double>(band.x0), static_cast<double>(band.y0),
                                 static_cast<double>(band.width()),
                                 static_cast<double>(band.height())};
      imaging::PixelBuffer pixels = exportContext().render(image, rect, imaging::PixelFormat::RGBA8,
                                                           space, cancel.stopToken());
      // A band cut short by the stop is never coded.
      cancel.check();
      return pixels;
    } catch (const imaging::ImagingError&) {
      throw OstrelError("无法生成成片");
    }
  };
  try {
    return imaging::encodeJpeg(whole.width(), whole.height(), rows, encoding);
  } catch (const imaging::ImagingError&) {
    throw OstrelError("成片编码失败");
  }
}

} // namespace

std::string_view rawValue(ExportOptions::Format format) {
  return formatNames[format];
}

std::optional<ExportOptions::Format> formatNamed(std::string_view name) {
  return formatNames.find(name);
}

std::string_view fileExtension(ExportOptions::Format format) {
  return extensions[static_cast<int>(format)];
}

void write(JsonWriter& out, ExportOptions::Format value) {
  out.string(rawValue(value));
}

void read(JsonValue in, ExportOptions::Format& value) {
  const std::optional<ExportOptions::Format> format = formatNamed(in.asStringView());
  if (!format) {
    throw JsonError("unknown export format");
  }
  value = *format;
}

std::string ExportOptions::filename(const Photo& photo, int index) const {
  const std::string trimmed = Text::trimmed(prefix);
  std::string base;
  if (trimmed.empty()) {
    base = std::filesystem::path(photo.path).stem().string();
  } else {
    if (trimmed.front() == '.') {
      throw OstrelError("前缀不能以点开头");
    }
    if (hasForbiddenCharacter(trimmed)) {
      throw OstrelError("前缀不能包含 /、冒号或控制字符");
    }
    if (trimmed.size() > maxPrefixBytes) {
      throw OstrelError("文件名前缀过长");
    }
    char number[16];
    std::snprintf(number, sizeof number, "-%04d", index);
    base = trimmed + number;
  }
  return base + "." + std::string(fileExtension(format));
}

bool ExportOptions::hasValidSettings() const {
  const bool qualityValid = quality >= 0 && quality <= 1; // a NaN fails both
  const bool edgeValid = !longEdge || (*longEdge >= 1 && *longEdge <= 65535);
  return qualityValid && edgeValid;
}

imaging::Image ExportOptions::marked(const imaging::Image& image) const {
  const std::string trimmed = Text::trimmed(watermark);
  if (trimmed.empty()) {
    return image;
  }
  const imaging::Extent extent = image.extent();
  const double f = std::min(extent.width, extent.height) * 0.032;
  const imaging::TextLine line(trimmed, watermarkFamily, f);
  const double box = std::ceil(f + line.width());
  if (box > extent.width - f) {
    throw OstrelError("水印文字过长");
  }
  // The box goes 0.5 f from the right edge and 0.5 f above the bottom edge. It is drawn at
  // whole-pixel offsets, with the fraction of the offset moved into the text position, so the
  // glyphs are rasterised once and never resampled.
  const double left = extent.x + extent.width - box - 0.5 * f;
  const double bottom = extent.y + 0.5 * f;
  const double pixelLeft = std::floor(left);
  const double pixelBottom = std::floor(bottom);
  const int width = static_cast<int>(std::max(box, 1.0)) + 1;
  const int height = static_cast<int>(std::max(std::ceil(2 * f), 1.0)) + 1;
  imaging::Bitmap drawn;
  try {
    drawn = line.draw(width, height, 0.5 * f + (left - pixelLeft), 0.5 * f + (bottom - pixelBottom),
                      imaging::TextStyle{1, 1, 1, 0.85, 0.125 * f});
  } catch (const imaging::ImagingError&) {
    throw OstrelError("无法绘制水印");
  }

  const imaging::Image text = imaging::transformed(
      imaging::Image::fromBitmap(std::make_shared<imaging::Bitmap>(std::move(drawn))),
      imaging::AffineTransform::translation(pixelLeft, pixelBottom));
  return imaging::cropped(imaging::sourceOver(text, image), extent);
}

std::string ExportOptions::encode(const Photo& photo, const CancelToken& cancel) const {
  cancel.check();
  if (!hasValidSettings()) {
    throw OstrelError("导出参数无效");
  }
  const imaging::Image input = Renderer::decodeOriginal(photo, longEdge);
  const imaging::Image image = marked(Renderer::adjust(input, photo.recipe, longEdge));
  cancel.check();

  const bool tiff = format == Format::tiff;
  const imaging::ColorSpace space =
      displayP3 ? imaging::ColorSpace::DisplayP3 : imaging::ColorSpace::SRGB;
  imaging::EncodeOptions encoding;
  encoding.format = encodedFormat(format);
  encoding.quality = quality;
  encoding.bitsPerSample = tiff ? 16 : 8;
  encoding.space = displayP3 ? imaging::OutputSpace::DisplayP3 : imaging::OutputSpace::SRGB;
  if (cameraInfo) {
    encoding.camera = cameraFields(photo.url());
  }
  cancel.check();

  const std::vector<std::uint8_t> bytes =
      format == Format::jpeg
          ? encodedJpeg(image, space, encoding, cancel)
          : encodedWhole(image, tiff ? imaging::PixelFormat::RGBA16 : imaging::PixelFormat::RGBA8,
                         space, encoding);
  photo.checkOriginal();
  return std::string(bytes.begin(), bytes.end());
}

} // namespace ostrel
