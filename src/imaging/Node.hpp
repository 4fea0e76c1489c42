#pragma once

// A node of the lazy image graph: "how to make the pixels of a region", never pixels. Every
// node knows its extent and, for each input, the region it needs to make a given output region
// (its halo). Pixels are linear extended-range sRGB, 32-bit float RGBA, premultiplied alpha.
//
// Determinism contract: a node computes every output pixel from the input pixels around it with
// arithmetic that does not depend on where the requested region starts or ends, so rendering a
// picture in tiles gives exactly the bytes of rendering it at once.

#include "imaging/Geometry.hpp"
#include "imaging/Scratch.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

// Pixels of a region inside some buffer: row r holds pixel row y = rect.y0 + r (bottom row
// first), `stride` floats apart; each pixel is four floats.
struct TileView {
  PixelRect rect;
  float* pixels = nullptr;
  std::ptrdiff_t stride = 0;

  float* row(int y) const { return pixels + (y - rect.y0) * stride; }
  float* at(int x, int y) const { return row(y) + std::ptrdiff_t{x - rect.x0} * 4; }
  // The part of this view covering `part` (which must lie inside rect).
  TileView sub(const PixelRect& part) const { return {part, at(part.x0, part.y0), stride}; }
  void clear() const;
};

// An owned, uninitialised pixel buffer for a region, tightly packed.
class TileBuffer {
public:
  explicit TileBuffer(const PixelRect& rect);
  const TileView& view() const { return view_; }

private:
  Scratch storage_;
  TileView view_;
};

class Node {
public:
  explicit Node(const Extent& extent);
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const Extent& extent() const { return extent_; }
  // The pixels this node may make non-transparent.
  const PixelRect& pixelExtent() const { return pixelExtent_; }

  // Writes every pixel of dst; pixels outside the extent are transparent black.
  void fill(const TileView& dst) const;

  // The region of input `index` this node reads to make `out` (inside pixelExtent()).
  virtual PixelRect regionOfInterest(int index, const PixelRect& out) const;
  // True when one row of output is cheap to make on its own (graph leaves and per-pixel chains), so
  // consumers may pull single rows and keep everything in the first-level cache.
  virtual bool isRowwise() const { return false; }

protected:
  // Writes dst, which lies inside pixelExtent().
  virtual void render(const TileView& dst) const = 0;

private:
  Extent extent_;
  PixelRect pixelExtent_;
};

using NodePtr = std::shared_ptr<const Node>;

// Calls body(part) for parts of `out` small enough that each part's input region (roi(part))
// holds at most maxInputArea pixels, halving the longer side as needed. Keeps the memory of
// strongly shrinking or rotating operations bounded whatever tile they are asked for.
template <class Roi, class Body>
void forEachBoundedPart(const PixelRect& out, std::int64_t maxInputArea, const Roi& roi,
                        const Body& body) {
  if (out.isEmpty()) {
    return;
  }
  if (roi(out).area() <= maxInputArea || (out.width() == 1 && out.height() == 1)) {
    body(out);
    return;
  }
  if (out.width() >= out.height()) {
    const int mid = out.x0 + out.width() / 2;
    forEachBoundedPart(PixelRect{out.x0, out.y0, mid, out.y1}, maxInputArea, roi, body);
    forEachBoundedPart(PixelRect{mid, out.y0, out.x1, out.y1}, maxInputArea, roi, body);
    return;
  }
  const int mid = out.y0 + out.height() / 2;
  forEachBoundedPart(PixelRect{out.x0, out.y0, out.x1, mid}, maxInputArea, roi, body);
  forEachBoundedPart(PixelRect{out.x0, mid, out.x1, out.y1}, maxInputArea, roi, body);
}

} // namespace imaging
