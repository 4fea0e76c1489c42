// The stand-in leaf that notes what a render reads.

#include "imaging/RegionRead.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

namespace imaging {

namespace {

// Renders the caller's graph over a leaf that records only the bounding box of the rectangles it
// is asked to fill, then drops the picture and returns that box. A mutex guards the box, so fills
// from several threads merge into it correctly.
class NotingLeaf final : public Node {
public:
  explicit NotingLeaf(const Extent& extent) : Node(extent) {}

  // A PointChain above then asks row by row, and the union of those rows is the same box.
  bool isRowwise() const override { return true; }

  PixelRect read() const {
    const std::lock_guard lock(mutex_);
    return read_;
  }

protected:
  void render(const TileView& dst) const override {
    {
      const std::lock_guard lock(mutex_);
      if (read_.isEmpty()) {
        read_ = dst.rect;
      } else {
        // Rectangles (0, 0) to (10, 10) and (20, 5) to (30, 8) merge into (0, 0) to (30, 10), the
        // unread gap included.
        read_ = PixelRect{std::min(read_.x0, dst.rect.x0), std::min(read_.y0, dst.rect.y0),
                          std::max(read_.x1, dst.rect.x1), std::max(read_.y1, dst.rect.y1)};
      }
    }
    dst.clear();
  }

private:
  mutable std::mutex mutex_;
  mutable PixelRect read_;
};

} // namespace

PixelRect regionRead(const Extent& leafExtent, const std::function<Image(const Image&)>& graph,
                     const Extent& rect, const Context& context, const std::stop_token& stop) {
  auto leaf = std::make_shared<const NotingLeaf>(leafExtent);
  const Image image = graph(Image(leaf));
  context.render(image, rect, PixelFormat::RGBA8, ColorSpace::SRGB, stop);
  return leaf->read();
}

} // namespace imaging
