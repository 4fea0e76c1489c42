// Developed pieces of a raw, made when first read.

#include "imaging/codecs/RawRegions.hpp"

#include "imaging/Image.hpp"

#include <tbb/task_arena.h>

namespace imaging {

RawRegions::RawRegions(std::shared_ptr<RawDecoder> decoder, const RawControls& controls,
                       std::int64_t keptPixels)
    : Node(Extent{0, 0, static_cast<double>(decoder->nativeWidth()),
                  static_cast<double>(decoder->nativeHeight())}),
      decoder_(std::move(decoder)), controls_(controls), keptPixels_(keptPixels) {}

std::shared_ptr<const RawRegions::Piece> RawRegions::find(const PixelRect& rect) const {
  const std::lock_guard lock(mutex_);
  for (auto at = pieces_.rbegin(); at != pieces_.rend(); ++at) {
    if ((*at)->rect.contains(rect)) {
      return *at;
    }
  }
  return nullptr;
}

std::shared_ptr<const RawRegions::Piece> RawRegions::develop(const PixelRect& rect) const {
  const std::lock_guard one(developing_);
  // Another thread may have developed it while this one waited.
  if (std::shared_ptr<const Piece> found = find(rect)) {
    return found;
  }
  // The decoder counts rows from the top.
  const int height = pixelExtent().height();
  const PixelRect topDown{rect.x0, height - rect.y1, rect.x1, height - rect.y0};
  // Isolated: a thread waiting inside the decoder's parallel copy must not take up another tile
  // of the same render, which could wait for this very develop.
  auto bitmap = std::make_shared<Bitmap>(tbb::this_task_arena::isolate(
      [&] { return decoder_->renderRegion(controls_, topDown); }));
  auto piece = std::make_shared<const Piece>(
      Piece{rect, Image::fromBitmap(std::move(bitmap)).node()});
  const std::lock_guard lock(mutex_);
  pieces_.push_back(piece);
  std::int64_t kept = 0;
  for (const auto& each : pieces_) {
    kept += each->rect.area();
  }
  while (pieces_.size() > 1 && kept > keptPixels_) {
    kept -= pieces_.front()->rect.area();
    pieces_.erase(pieces_.begin());
  }
  return piece;
}

void RawRegions::prepare(const PixelRect& rect) const {
  const PixelRect inside = rect.intersected(pixelExtent());
  if (!inside.isEmpty() && !find(inside)) {
    develop(inside);
  }
}

void RawRegions::render(const TileView& dst) const {
  std::shared_ptr<const Piece> piece = find(dst.rect);
  if (!piece) {
    // Whole blocks of a fixed grid, so that the rows and tiles around this one, which a render
    // asks for next, find their pixels developed already.
    constexpr int block = 256;
    const auto down = [](int v) { return v - ((v % block) + block) % block; };
    const auto up = [&](int v) { return down(v + block - 1); };
    piece = develop(PixelRect{down(dst.rect.x0), down(dst.rect.y0), up(dst.rect.x1),
                              up(dst.rect.y1)}
                        .intersected(pixelExtent()));
  }
  // The piece's pixels sit at its own origin.
  const PixelRect local{dst.rect.x0 - piece->rect.x0, dst.rect.y0 - piece->rect.y0,
                        dst.rect.x1 - piece->rect.x0, dst.rect.y1 - piece->rect.y0};
  piece->pixels->fill(TileView{local, dst.pixels, dst.stride});
}

} // namespace imaging
