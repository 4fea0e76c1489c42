#pragma once

// A camera raw at full size as a leaf of the image graph whose pixels are developed only where
// they are read: each region is developed on its own from the raw kept unpacked in its decoder
// (RawDecoder::renderRegion, equal to the same part of the whole develop), and the developed
// pieces are kept, so a region read again costs a copy. The extent is the whole picture's,
// upright; its pixels are those of Image::fromBitmap(decoder.render(controls)).
//
// `prepare` develops a region ahead of the render that reads it, in one piece (the caller works
// out which region a render reads, see regionRead in RegionRead.hpp): a render's tiles then only
// copy. A tile that reads beyond the prepared pieces develops the blocks of a 256-pixel grid
// around what it reads itself, on the render thread, one develop at a time. The pieces kept hold at most `keptPixels` pixels (the oldest go
// first; the newest always stays).

#include "imaging/Node.hpp"
#include "imaging/codecs/RawDecoder.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace imaging {

class RawRegions final : public Node {
public:
  // The decoder must develop regions (RawDecoder::developsRegions).
  RawRegions(std::shared_ptr<RawDecoder> decoder, const RawControls& controls,
             std::int64_t keptPixels);

  // Develops `rect` (engine coordinates, clipped to the extent) unless a kept piece holds it.
  // Throws the decoder's ImagingError.
  void prepare(const PixelRect& rect) const;

  bool isRowwise() const override { return true; }

protected:
  void render(const TileView& dst) const override;

private:
  struct Piece {
    PixelRect rect; // engine coordinates
    NodePtr pixels; // the developed pixels, their own extent at the origin
  };
  std::shared_ptr<const Piece> find(const PixelRect& rect) const;
  std::shared_ptr<const Piece> develop(const PixelRect& rect) const;

  std::shared_ptr<RawDecoder> decoder_;
  RawControls controls_;
  std::int64_t keptPixels_;
  mutable std::mutex mutex_;
  mutable std::vector<std::shared_ptr<const Piece>> pieces_; // oldest first
  // One develop at a time: the decoder is not reentrant.
  mutable std::mutex developing_;
};

} // namespace imaging
