#include "ostrel/render/Renderer.hpp"

#include "imaging/Context.hpp"
#include "imaging/Error.hpp"
#include "imaging/Limits.hpp"
#include "imaging/RegionRead.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "imaging/codecs/ImageType.hpp"
#include "imaging/codecs/RawDecoder.hpp"
#include "imaging/codecs/RawRegions.hpp"
#include "imaging/ops/color/ColorMatrix.hpp"
#include "imaging/ops/geometry/Crop.hpp"
#include "ostrel/model/CropGeometry.hpp"
#include "ostrel/render/DevelopSteps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace ostrel::Renderer {

namespace fs = std::filesystem;

namespace {

const OstrelError unreadable("无法读取照片");
const OstrelError rawUnsupported("RAW 已损坏或系统不支持");

// Decode limits are whole pixels for the codecs; anything above the largest side an image may
// have means "full size".
int pixelLimit(double limit) {
  return static_cast<int>(
      std::min(std::ceil(limit), static_cast<double>(imaging::Limits::maxSide)));
}

// The upright pixel size the file's header states, or nothing when it lacks a usable size.
std::optional<Size> headerSize(const fs::path& path) {
  imaging::PropertyDictionary properties;
  try {
    properties = imaging::readImageProperties(path);
  } catch (const imaging::ImagingError&) {
    return std::nullopt;
  }
  auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
    const auto found = properties.find(key);
    if (found == properties.end() || !found->second.integer()) {
      return std::nullopt;
    }
    return *found->second.integer();
  };
  const std::optional<std::int64_t> width = integer(imaging::property::pixelWidth);
  const std::optional<std::int64_t> height = integer(imaging::property::pixelHeight);
  if (!width || !height || *width < 1 || *height < 1) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> orientation = integer(imaging::property::orientation);
  if (orientation && *orientation > 4) {
    return Size{static_cast<double>(*height), static_cast<double>(*width)};
  }
  return Size{static_cast<double>(*width), static_cast<double>(*height)};
}

// The decode limit that still gives `limit` pixels on the long side after the recipe's crop.
std::optional<double> framedLimit(const fs::path& path, std::optional<double> limit,
                                  const Recipe* framing) {
  if (!limit || !framing) {
    return limit;
  }
  const Recipe& recipe = *framing;
  if (recipe.angle() == 0) {
    const double kept = std::min(1 - recipe.top - recipe.bottom, 1 - recipe.left - recipe.right);
    return std::ceil(*limit / kept);
  }
  const std::optional<Size> size = headerSize(path);
  if (!size) {
    return std::nullopt;
  }
  const CropGeometry geometry(*size, recipe);
  const double frame = std::max(geometry.pixelFrame.width(), geometry.pixelFrame.height());
  return std::ceil((*limit + 2) * std::max(size->width, size->height) / frame);
}

// Renders a whole image as 8-bit sRGB.
imaging::PixelBuffer renderRGBA8(const imaging::Context& context, const imaging::Image& image) {
  try {
    return context.render(image, image.extent(), imaging::PixelFormat::RGBA8,
                          imaging::ColorSpace::SRGB);
  } catch (const imaging::ImagingError&) {
    throw OstrelError("照片渲染失败");
  }
}

// Whether the recipes agree in what the source stage develops.
bool sameLight(const Recipe& a, const Recipe& b) {
  return a.exposure == b.exposure && a.warmth == b.warmth && a.tint == b.tint;
}

void checkRecipe(const Recipe& recipe) {
  if (!recipe.isValid()) {
    throw OstrelError("编辑参数无效");
  }
}

} // namespace

// The decoded input of one original.
class Source {
public:
  // Decodes the photo's original for `limit` pixels on the long side, widened for the framing
  // recipe's crop.
  static Source decode(const Photo& photo, std::optional<double> limit, const Recipe* framing);

  // The source image with the recipe's exposure and white balance.
  imaging::Image image(const Recipe& recipe);

  // A decoded bitmap as a source.
  static Source bitmap(imaging::Image image) { return Source(std::move(image)); }

  bool isRaw() const { return std::holds_alternative<Raw>(value_); }
  // The size of `image`, without developing a raw.
  Size size() const {
    if (const auto* raw = std::get_if<Raw>(&value_)) {
      const auto side = [&](int native) {
        return raw->scale < 1 ? std::max(1.0, static_cast<double>(std::lround(native * raw->scale)))
                              : static_cast<double>(native);
      };
      return Size{side(raw->decoder->nativeWidth()), side(raw->decoder->nativeHeight())};
    }
    const imaging::Extent extent = std::get<imaging::Image>(value_).extent();
    return Size{extent.width, extent.height};
  }
  // A bitmap's decoded image before the recipe's light; the empty image for a raw.
  imaging::Image unlit() const {
    const auto* bitmap = std::get_if<imaging::Image>(&value_);
    return bitmap != nullptr ? *bitmap : imaging::Image();
  }
  // The source stage of a bitmap (the recipe's exposure and white balance) on `image`.
  static imaging::Image lit(const imaging::Image& image, const Recipe& recipe) {
    return develop::run(image, develop::Settings{&recipe, nullptr, std::nullopt},
                        develop::Stage::source, develop::Stage::source);
  }

  // For a raw kept at full size whose decoder develops regions: the source image for the
  // recipe's light as a leaf that develops only the regions read (the same pixels as `image`);
  // nothing otherwise.
  std::shared_ptr<const imaging::RawRegions> regions(const Recipe& recipe) const;

  // For a raw: the colour matrix that takes the source image of `from` to that of `to`, as far
  // as a matrix can (RawDecoder::lightChange); nothing for a bitmap.
  std::optional<std::array<double, 9>> lightChange(const Recipe& from, const Recipe& to) const;

private:
  struct Raw {
    std::shared_ptr<imaging::RawDecoder> decoder;
    double scale = 1;
  };
  explicit Source(std::variant<Raw, imaging::Image> value) : value_(std::move(value)) {}

  std::variant<Raw, imaging::Image> value_;
};

Source Source::decode(const Photo& photo, std::optional<double> limit, const Recipe* framing) {
  const fs::path path = photo.url();
  const bool rawName = photo.isRaw();
  const imaging::ImageType type = imaging::detectImageType(path);
  if (type == imaging::ImageType::Unknown) {
    throw rawName ? rawUnsupported : unreadable;
  }
  const std::optional<double> decodeLimit = framedLimit(path, limit, framing);

  if (rawName || type == imaging::ImageType::Raw) {
    if (type != imaging::ImageType::Raw) {
      throw rawUnsupported;
    }
    std::shared_ptr<imaging::RawDecoder> decoder;
    try {
      decoder = std::make_shared<imaging::RawDecoder>(path);
    } catch (const imaging::ImagingError&) {
      throw rawUnsupported;
    }
    if (decoder->decoderVersion().empty()) {
      throw rawUnsupported;
    }
    double scale = 1;
    if (decodeLimit) {
      const double longSide = std::max(decoder->nativeWidth(), decoder->nativeHeight());
      scale = std::min(static_cast<float>(*decodeLimit / longSide), 1.0f);
    }
    return Source(Raw{std::move(decoder), scale});
  }

  try {
    auto bitmap = std::make_shared<imaging::Bitmap>(
        imaging::decodeImage(path, decodeLimit ? pixelLimit(*decodeLimit) : 0));
    return Source(imaging::Image::fromBitmap(std::move(bitmap)));
  } catch (const imaging::ImagingError&) {
    throw unreadable;
  }
}

imaging::Image Source::image(const Recipe& recipe) {
  if (const auto* bitmap = std::get_if<imaging::Image>(&value_)) {
    return lit(*bitmap, recipe);
  }
  // The raw decoder starts every render from the as-shot balance; warmth and tint move
  // relative to it.
  Raw& raw = std::get<Raw>(value_);
  const imaging::RawControls controls =
      develop::rawLight(recipe, raw.decoder->asShotNeutral(), raw.scale);
  try {
    return imaging::Image::fromBitmap(
        std::make_shared<imaging::Bitmap>(raw.decoder->render(controls)));
  } catch (const imaging::ImagingError&) {
    throw OstrelError("RAW 解码失败");
  }
}

std::shared_ptr<const imaging::RawRegions> Source::regions(const Recipe& recipe) const {
  const Raw* raw = std::get_if<Raw>(&value_);
  if (raw == nullptr || raw->scale < 1 || !raw->decoder->developsRegions()) {
    return nullptr;
  }
  const imaging::RawControls controls =
      develop::rawLight(recipe, raw->decoder->asShotNeutral(), raw->scale);
  // Pieces up to the whole picture: no more than a whole develop would keep.
  const std::int64_t whole =
      std::int64_t{raw->decoder->nativeWidth()} * raw->decoder->nativeHeight();
  return std::make_shared<const imaging::RawRegions>(raw->decoder, controls, whole);
}

std::optional<std::array<double, 9>> Source::lightChange(const Recipe& from,
                                                         const Recipe& to) const {
  const Raw* raw = std::get_if<Raw>(&value_);
  if (raw == nullptr) {
    return std::nullopt;
  }
  const imaging::Neutral asShot = raw->decoder->asShotNeutral();
  return raw->decoder->lightChange(develop::rawLight(from, asShot, raw->scale),
                                   develop::rawLight(to, asShot, raw->scale));
}

const imaging::Context& sharedContext() {
  static const imaging::Context context;
  return context;
}

imaging::Image adjust(const imaging::Image& input, const Recipe& recipe, std::optional<int> limit) {
  const Effects effects = recipe.adjustments();
  return develop::run(input, develop::Settings{&recipe, &effects, limit}, develop::Stage::geometry);
}

imaging::Image decodeOriginal(const Photo& photo, std::optional<int> limit) {
  photo.checkOriginal();
  checkRecipe(photo.recipe);
  if (limit && *limit < 1) {
    throw OstrelError("预览尺寸无效");
  }
  const std::optional<double> decodeLimit = limit ? std::optional<double>(*limit) : std::nullopt;
  Source source = Source::decode(photo, decodeLimit, &photo.recipe);
  return source.image(photo.recipe);
}

RenderedPreview renderPreview(const Photo& photo, std::optional<int> limit) {
  const imaging::Image input = decodeOriginal(photo, limit);
  const imaging::Image image = adjust(input, photo.recipe, limit);
  RenderedPreview result{renderRGBA8(sharedContext(), image),
                         Size{input.extent().width, input.extent().height}};
  photo.checkOriginal();
  return result;
}

Size originalSize(const Photo& photo) {
  photo.checkOriginal();
  checkRecipe(photo.recipe);
  const fs::path path = photo.url();
  const bool rawName = photo.isRaw();
  const imaging::ImageType type = imaging::detectImageType(path);
  const bool raw = rawName || type == imaging::ImageType::Raw;
  if (type == imaging::ImageType::Unknown || (raw && type != imaging::ImageType::Raw)) {
    throw raw ? rawUnsupported : unreadable;
  }
  try {
    const imaging::PixelSize size = imaging::originalSize(path);
    if (size.width < 1 || size.height < 1) {
      throw raw ? rawUnsupported : unreadable;
    }
    return Size{static_cast<double>(size.width), static_cast<double>(size.height)};
  } catch (const imaging::ImagingError&) {
    throw raw ? rawUnsupported : unreadable;
  }
}

// MARK: PreviewSource

PreviewSource::PreviewSource(const Photo& photo, int limit)
    : photo_(photo), context_(std::make_unique<imaging::Context>()) {
  if (limit < 1) {
    throw OstrelError("预览尺寸无效");
  }
  photo_.checkOriginal();
  source_ = std::make_unique<Source>(Source::decode(photo_, limit, nullptr));
}

PreviewSource::PreviewSource(const Photo& photo, std::unique_ptr<Source> source)
    : photo_(photo), source_(std::move(source)), context_(std::make_unique<imaging::Context>()) {}

std::unique_ptr<PreviewSource> PreviewSource::embeddedPreview(const Photo& photo, int limit,
                                                              int minimum) {
  if (limit < 1) {
    throw OstrelError("预览尺寸无效");
  }
  photo.checkOriginal();
  if (!photo.isRaw() || imaging::detectImageType(photo.url()) != imaging::ImageType::Raw) {
    return nullptr;
  }
  std::optional<imaging::Bitmap> preview;
  try {
    preview = imaging::decodeRawThumbnail(photo.url(), limit);
  } catch (const imaging::ImagingError&) {
    return nullptr; // the decode proper reports what is wrong with the file
  }
  if (!preview || std::max(preview->width, preview->height) < minimum) {
    return nullptr;
  }
  return ofBitmap(photo, std::move(*preview));
}

std::unique_ptr<PreviewSource> PreviewSource::ofBitmap(const Photo& photo, imaging::Bitmap bitmap) {
  imaging::Image image =
      imaging::Image::fromBitmap(std::make_shared<imaging::Bitmap>(std::move(bitmap)));
  return std::unique_ptr<PreviewSource>(
      new PreviewSource(photo, std::make_unique<Source>(Source::bitmap(std::move(image)))));
}

PreviewSource::~PreviewSource() = default;

imaging::Image PreviewSource::input(const Recipe& recipe) {
  if (cropInput_ && sameLight(cropInput_->recipe, recipe)) {
    return cropInput_->image;
  }
  cropInput_.reset();
  imaging::Image image = source_->image(recipe);
  // A raw source image is the raw decoder's finished output, already a bitmap in memory; the
  // engine keeps no intermediates of its own, so every raw source image is kept until exposure,
  // warmth or tint change, whether or not the recipe crops. Bitmap sources are cheap to adjust
  // again and are never kept.
  if (source_->isRaw()) {
    cropInput_ = CropInput{recipe, image};
  }
  return image;
}

PreviewSource::Draft PreviewSource::renderDraft(const Recipe& recipe, int longSide) {
  photo_.checkOriginal();
  checkRecipe(recipe);
  const bool raw = source_->isRaw();
  if (raw && !cropInput_) {
    input(recipe); // the first development of a raw is exact
  }
  const imaging::Image full = raw ? cropInput_->image : source_->unlit();
  const bool reduce = std::max(full.extent().width, full.extent().height) > longSide;
  std::optional<std::array<double, 9>> change;
  if (raw && !sameLight(cropInput_->recipe, recipe)) {
    change = source_->lightChange(cropInput_->recipe, recipe);
    if (!change) {
      return {render(recipe), true};
    }
  }
  if (!reduce && !change) {
    return {render(recipe), true};
  }
  const Recipe developed = raw ? cropInput_->recipe : Recipe();
  const imaging::Image base = reduce ? draftInput(full, developed, longSide) : full;
  const imaging::Image lighted = !raw     ? Source::lit(base, recipe)
                                 : change ? imaging::colorMatrixClipped(base, *change)
                                          : base;
  imaging::PixelBuffer bitmap = renderRGBA8(*context_, adjust(lighted, recipe, std::nullopt));
  photo_.checkOriginal();
  return {std::move(bitmap), false};
}

imaging::Image PreviewSource::draftInput(const imaging::Image& full, const Recipe& developed,
                                         int longSide) {
  if (draftInput_ && draftInput_->longSide == longSide &&
      sameLight(draftInput_->recipe, developed)) {
    return draftInput_->image;
  }
  draftInput_.reset();
  // Kept in linear half floats: a quarter of the source's pixels, rendered once per light the
  // raw was developed at (once for a bitmap).
  const imaging::Image reduced =
      develop::reduce(full, develop::Settings{nullptr, nullptr, longSide});
  auto pixels = std::make_shared<const imaging::PixelBuffer>(context_->render(
      reduced, reduced.extent(), imaging::PixelFormat::RGBAh, imaging::ColorSpace::LinearSRGB));
  draftInput_ = DraftInput{developed, longSide, imaging::Image::fromBuffer(std::move(pixels))};
  return draftInput_->image;
}

imaging::PixelBuffer PreviewSource::render(const Recipe& recipe) {
  photo_.checkOriginal();
  checkRecipe(recipe);
  const imaging::Image image = adjust(input(recipe), recipe, std::nullopt);
  imaging::PixelBuffer bitmap = renderRGBA8(*context_, image);
  photo_.checkOriginal();
  return bitmap;
}

const imaging::Image& PreviewSource::adjusted(const Recipe& recipe) {
  if (!adjusted_ || !(adjusted_->recipe == recipe)) {
    adjusted_.reset();
    if (!regions_ || !sameLight(regions_->recipe, recipe)) {
      regions_.reset();
      if (auto leaf = source_->regions(recipe)) {
        regions_ = Regions{recipe, std::move(leaf)};
      }
    }
    if (regions_) {
      imaging::Image image = adjust(imaging::Image(regions_->leaf), recipe, std::nullopt);
      adjusted_ = Adjusted{recipe, std::move(image), regions_->leaf};
    } else {
      imaging::Image image = adjust(input(recipe), recipe, std::nullopt);
      adjusted_ = Adjusted{recipe, std::move(image), nullptr};
    }
  }
  return adjusted_->image;
}

Size PreviewSource::inputSize() const {
  return source_->size();
}

Size PreviewSource::renderedSize(const Recipe& recipe) {
  photo_.checkOriginal();
  checkRecipe(recipe);
  // The develop steps' geometry depends on the input's extent alone: a blank input of that
  // extent gives the size without developing the raw.
  const Size input = inputSize();
  const imaging::Image blank =
      imaging::cropped(imaging::Image::constant(imaging::Color{}),
                       imaging::Extent{0, 0, input.width, input.height});
  const imaging::PixelRect whole =
      imaging::PixelRect::covering(adjust(blank, recipe, std::nullopt).extent());
  return Size{static_cast<double>(whole.width()), static_cast<double>(whole.height())};
}

imaging::PixelBuffer PreviewSource::renderRegion(const Recipe& recipe, const Rect& region,
                                                 const std::stop_token& stop) {
  photo_.checkOriginal();
  checkRecipe(recipe);
  const imaging::Image& image = adjusted(recipe);
  const imaging::PixelRect whole = imaging::PixelRect::covering(image.extent());
  const double left = std::floor(region.minX());
  const double top = std::floor(region.minY());
  const double right = std::ceil(region.maxX());
  const double bottom = std::ceil(region.maxY());
  if (left < 0 || top < 0 || right > whole.width() || bottom > whole.height() || right <= left ||
      bottom <= top) {
    throw OstrelError("预览尺寸无效");
  }
  // Top-down rows of the picture counted from its top edge, in the engine's y-up coordinates.
  const imaging::Extent rect{whole.x0 + left, whole.y1 - bottom, right - left, bottom - top};
  imaging::PixelBuffer pixels;
  try {
    if (const std::shared_ptr<const imaging::RawRegions> regions = adjusted_->regions) {
      // The raw developed once over what the region reads, before the render's tiles copy it.
      const imaging::PixelRect read = imaging::regionRead(
          regions->extent(),
          [&](const imaging::Image& leaf) { return adjust(leaf, recipe, std::nullopt); }, rect,
          *context_, stop);
      if (stop.stop_requested()) {
        throw Cancelled();
      }
      try {
        regions->prepare(read);
      } catch (const imaging::ImagingError&) {
        throw OstrelError("RAW 解码失败");
      }
      if (stop.stop_requested()) {
        throw Cancelled();
      }
    }
    pixels = context_->render(image, rect, imaging::PixelFormat::RGBA8, imaging::ColorSpace::SRGB,
                              stop);
  } catch (const imaging::ImagingError&) {
    throw OstrelError("照片渲染失败");
  }
  if (stop.stop_requested()) {
    throw Cancelled();
  }
  photo_.checkOriginal();
  return pixels;
}

} // namespace ostrel::Renderer
