#pragma once

// The render pipeline: turns one catalogued original and a develop recipe into pixels.
//
// Decoding reads the original only as large as the result needs: ordinary bitmaps through the
// codecs' reduced decodes, camera raws through LibRaw with a scale factor. The decode limit is
// widened by the crop ("framing"), so that after cropping the long side still reaches the
// requested limit. The recipe then reaches the pixels through the develop steps of
// DevelopSteps.hpp, which state their order once: the source stage on the decoded original (for
// raws inside the raw decoder, relative to the as-shot balance), all later stages in `adjust`.
//
// Every render checks the original against its catalog stamp before and after, so no result
// stems from a file that changed or went offline meanwhile. Failures are OstrelError with the
// final message; nothing of the original's metadata reaches the output. Previews are 8-bit
// sRGB. The free functions keep no mutable state and may run on any thread at once; a
// PreviewSource belongs to one thread at a time.

#include "imaging/Bitmap.hpp"
#include "imaging/Image.hpp"
#include "imaging/PixelBuffer.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/model/Geometry.hpp"
#include "ostrel/model/Models.hpp"

#include <memory>
#include <optional>
#include <stop_token>

namespace imaging {
class Context;
class RawRegions;
}

namespace ostrel::Renderer {

// A rendered preview and the size of the decoded input before quarter turns and crop (the
// crop editor lays its frame over that size).
struct RenderedPreview {
  imaging::PixelBuffer image;
  Size inputSize;
};

// Renders the photo with its recipe, the long side at most `limit` pixels (absent: full size),
// as 8-bit sRGB. Throws OstrelError "原片离线或无法读取", "请重新关联原片", "编辑参数无效",
// "预览尺寸无效", "无法读取照片", "RAW 已损坏或系统不支持", "RAW 解码失败", "照片尺寸无效",
// "照片渲染失败", and the effects' errors.
RenderedPreview renderPreview(const Photo& photo, std::optional<int> limit);

// The pixel size of the original at full size, upright, before the recipe's quarter turns and
// crop, read from the file's header without decoding its pixels. Throws the original check's
// messages, "编辑参数无效", "无法读取照片" and "RAW 已损坏或系统不支持".
Size originalSize(const Photo& photo);

// The decoded input of one original: a raw decoder kept for re-rendering, or a bitmap.
class Source;

// A decoded original kept for repeated interactive renders (the live develop preview): the file
// is decoded once at the limit, and a raw's decoder is kept, so later renders only redo the
// recipe. For a raw original the decoded source image is cached and reused by renders that
// change only geometry or later adjustments, until exposure, warmth or tint change. Not for
// concurrent use.
class PreviewSource {
public:
  // Throws "预览尺寸无效" for a limit below 1 (before anything is read), the original check's
  // messages and the decoding messages.
  PreviewSource(const Photo& photo, int limit);
  ~PreviewSource();
  PreviewSource(const PreviewSource&) = delete;
  PreviewSource& operator=(const PreviewSource&) = delete;

  // The stored photo rendered with `recipe` at the source's size, as 8-bit sRGB. Throws like
  // renderPreview.
  imaging::PixelBuffer render(const Recipe& recipe);

  // A quick render for a live step, at most about `longSide` pixels on the long side. A source
  // larger than that is reduced once (high quality) and the copy kept, so each step renders a
  // quarter of the pixels or fewer. A raw develops exposure, warmth and tint in its decoder;
  // when they changed since the kept source image was developed, the draft approximates them on
  // that image (imaging::RawDecoder::lightChange: a gain and a white-balance matrix, then the
  // decoder's clip) instead of developing the raw again. `exact` is false when the draft was
  // reduced or approximated; otherwise the draft is `render(recipe)`. Throws like render.
  struct Draft {
    imaging::PixelBuffer image;
    bool exact = true;
  };
  Draft renderDraft(const Recipe& recipe, int longSide);

  // The decoded input's size (before quarter turns and crop) and the pixel size of
  // `render(recipe)`, found without developing a raw or rendering anything. Throw like render.
  Size inputSize() const;
  Size renderedSize(const Recipe& recipe);

  // The pixels of `render(recipe)` inside `region` (whole pixels from its top-left corner, top
  // row first, within renderedSize): the same bytes as that part of the whole render, so a
  // picture made region by region equals one made at once. A raw whose decoder develops regions
  // (imaging::RawDecoder::developsRegions) is developed only where the region reads it (found
  // by imaging::regionRead, developed in one piece and kept while the light stays); any other
  // source is decoded whole. Once `stop` is requested the render ends early and throws
  // Cancelled. Throws like render.
  imaging::PixelBuffer renderRegion(const Recipe& recipe, const Rect& region,
                                    const std::stop_token& stop = {});

  // The source image for the recipe (exposure and white balance applied), from the cache when
  // only geometry or later adjustments changed since it was made.
  imaging::Image input(const Recipe& recipe);

  const Photo& photo() const { return photo_; }

  // A source for quick drafts of a camera raw while its decode runs: the raw's embedded preview
  // (the camera's own rendering, so its drafts only approximate the developed raw), reduced to
  // at most `limit` pixels on the long side and rendered like a bitmap. Nothing when the photo
  // is not a raw, has no readable preview, or its preview's long side is below `minimum`.
  // Throws like the constructor for a bad limit or original.
  static std::unique_ptr<PreviewSource> embeddedPreview(const Photo& photo, int limit, int minimum);
  // A source over pixels of the photo decoded already (a preview of the unedited photo),
  // rendered like a bitmap: for quick drafts, as above. Reads no file.
  static std::unique_ptr<PreviewSource> ofBitmap(const Photo& photo, imaging::Bitmap bitmap);

private:
  PreviewSource(const Photo& photo, std::unique_ptr<Source> source);

  Photo photo_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<imaging::Context> context_;
  struct CropInput {
    Recipe recipe;
    imaging::Image image;
  };
  std::optional<CropInput> cropInput_;
  // The reduced copy drafts render on: of a bitmap before its light, or of a raw's source image
  // as developed for `recipe`'s light.
  struct DraftInput {
    Recipe recipe;
    int longSide = 0;
    imaging::Image image;
  };
  std::optional<DraftInput> draftInput_;
  // The whole picture for the recipe last asked for by region, kept while the recipe stays;
  // for a raw that develops by region, over the leaf that develops what a region reads.
  struct Adjusted {
    Recipe recipe;
    imaging::Image image;
    std::shared_ptr<const imaging::RawRegions> regions;
  };
  std::optional<Adjusted> adjusted_;
  // The raw's region leaf for a light (exposure, warmth and tint), kept while the light stays:
  // other changes of the recipe reuse the regions developed.
  struct Regions {
    Recipe recipe;
    std::shared_ptr<const imaging::RawRegions> leaf;
  };
  std::optional<Regions> regions_;

  const imaging::Image& adjusted(const Recipe& recipe);

  imaging::Image draftInput(const imaging::Image& full, const Recipe& developed, int longSide);
};

// Steps shared with the export encoder.

// The photo's original decoded for a result whose long side is `limit` after the recipe's crop,
// with exposure and white balance applied. Checks the original, the recipe and the limit first.
imaging::Image decodeOriginal(const Photo& photo, std::optional<int> limit);

// The develop steps after the source stage (DevelopSteps.hpp) on a decoded image, the result's
// long side at most `limit`.
imaging::Image adjust(const imaging::Image& image, const Recipe& recipe, std::optional<int> limit);

// The process's shared render context.
const imaging::Context& sharedContext();

} // namespace ostrel::Renderer
