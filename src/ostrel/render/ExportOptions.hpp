#pragma once

// The one description of a finished-image output: file format, JPEG quality, optional long edge,
// file-name prefix, watermark text, colour space and whether a few camera fields of the original
// are kept. It names export files and turns a photo, rendered with its own recipe through the
// renderer, into the bytes of a JPEG, PNG or TIFF file. The export writer, the export form, the
// offline previews and the upload queue all use it.
//
// Output is deterministic: the same photo, recipe and options give the same bytes, whatever the
// number of threads. Nothing of the original's metadata reaches the file except the camera fields
// asked for with `cameraInfo`; the colour profile of the chosen space is always embedded.
//
// Every member is a pure function of the value; any thread may call them at the same time.

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/model/Models.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace imaging {
class Image;
}

namespace ostrel {

struct ExportOptions {
  // Output formats, in the order the export form lists them.
  enum class Format { jpeg, png, tiff };
  static constexpr std::array<Format, 3> allFormats = {Format::jpeg, Format::png, Format::tiff};

  Format format = Format::jpeg;
  // JPEG compression quality, 0 to 1.
  double quality = 0.94;
  // Longest side of the output in pixels (1 to 65535); absent means the full cropped size.
  std::optional<int> longEdge;
  // File-name prefix; empty (after trimming) keeps the original's name.
  std::string prefix;
  // Text drawn in the lower right corner; empty (after trimming) draws none.
  std::string watermark;
  // Display P3 when true, sRGB otherwise.
  bool displayP3 = false;
  // Keeps the capture date, exposure time, ISO, aperture, focal length, lens, make and model.
  bool cameraInfo = false;

  bool operator==(const ExportOptions&) const = default;

  // The file name, with extension, of the photo at the 1-based `index` of an export: the
  // original's base name, or the trimmed prefix and the index as "-0001". Throws OstrelError
  // "前缀不能以点开头", "前缀不能包含 /、冒号或控制字符" or "文件名前缀过长".
  std::string filename(const Photo& photo, int index) const;

  // The encoded file of the photo rendered with its recipe. Throws OstrelError with the
  // renderer's messages, "导出参数无效", the watermark's and the encoder's messages, and
  // Cancelled when `cancel` is set at one of its checks (start, after the image is built, after
  // the encoder is prepared, and for a JPEG between the tiles of every band); decoding itself is
  // not interrupted.
  std::string encode(const Photo& photo, const CancelToken& cancel = {}) const;

  // The image with the watermark composited over its lower right corner, or the image itself
  // when there is no watermark. Throws OstrelError "水印文字过长", "无法绘制水印", "无法生成水印".
  imaging::Image marked(const imaging::Image& image) const;

  // True when quality lies in 0 to 1 (a NaN fails) and the long edge is absent or 1 to 65535.
  bool hasValidSettings() const;
};

// "JPEG", "PNG", "TIFF": names the format in the folder panel and in stored settings.
std::string_view rawValue(ExportOptions::Format format);
// The format with exactly this raw value (case-sensitive).
std::optional<ExportOptions::Format> formatNamed(std::string_view name);
// "jpg", "png", "tiff".
std::string_view fileExtension(ExportOptions::Format format);

// A format is coded as its raw value; any other text fails to read.
void write(JsonWriter& out, ExportOptions::Format value);
void read(JsonValue in, ExportOptions::Format& value);

} // namespace ostrel
