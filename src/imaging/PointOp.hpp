#pragma once

// Per-pixel operations and their fusion. A PointStage changes pixels without looking at their
// neighbours; applying a stage to an image whose node is already a chain of stages makes a new
// chain (sharing the old stages) instead of a new graph level, so a whole run of colour
// adjustments is one node. The chain pulls one row from its input (when the input can make
// single rows) and runs every stage over it while it is in the first-level cache; there is no
// intermediate picture. Stages are called once per row, never per pixel.

#include "imaging/Image.hpp"
#include "imaging/Node.hpp"

#include <memory>
#include <vector>

namespace imaging {

class PointStage {
public:
  virtual ~PointStage();
  // Transforms `count` premultiplied working pixels in place: pixels (x, y) … (x + count − 1, y).
  virtual void apply(float* pixels, int count, int x, int y) const = 0;
};

using PointStagePtr = std::shared_ptr<const PointStage>;

// `input` with `stage` applied to every pixel; the extent stays that of the input.
Image applyPointStage(const Image& input, PointStagePtr stage);

// The node of a chain of stages over one input.
class PointChain final : public Node {
public:
  PointChain(NodePtr input, std::vector<PointStagePtr> stages);

  const NodePtr& input() const { return input_; }
  const std::vector<PointStagePtr>& stages() const { return stages_; }
  bool isRowwise() const override { return input_->isRowwise(); }
  // Runs the stages from `first` on over pixels already holding the values the earlier stages
  // made (the input's values when first is 0).
  void applyStages(const TileView& pixels, std::size_t first = 0) const;

protected:
  void render(const TileView& dst) const override;

private:
  NodePtr input_;
  std::vector<PointStagePtr> stages_;
};

// Straight-alpha helpers for stages whose formula is not linear in the colour: divide the colour
// by alpha before and multiply after (exact for opaque pixels; transparent pixels stay zero).
inline void unpremultiplyInPlace(float* px, int count) {
  for (int i = 0; i < count; ++i) {
    float* p = px + i * 4;
    // Divide unconditionally (by 1 for transparent pixels) so the loop stays branch-free.
    const bool visible = p[3] > 0;
    const float inv = (1.0f / (visible ? p[3] : 1.0f)) * (visible ? 1.0f : 0.0f);
    p[0] *= inv;
    p[1] *= inv;
    p[2] *= inv;
  }
}

inline void premultiplyInPlace(float* px, int count) {
  for (int i = 0; i < count; ++i) {
    float* p = px + i * 4;
    p[0] *= p[3];
    p[1] *= p[3];
    p[2] *= p[3];
  }
}

} // namespace imaging
