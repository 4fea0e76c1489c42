#pragma once

// Per-pixel operations and their fusion. A PointStage changes pixels without looking at their
// neighbours; applying a stage to an image whose node is already a chain of stages makes a new
// chain (sharing the old stages) instead of a new graph level, so a whole run of colour
// adjustments is one node. The chain pulls one row from its input (when the input can make
// single rows) and runs every stage over it while it is in the first-level cache; there is no
// intermediate picture. Stages are called once per row, never per pixel.
//
// Each stage names the form it wants its pixels in (premultiplied or straight linear light, or
// straight sRGB-encoded colours). The chain turns a row into four planes once, converts only
// where the next stage wants another form than the current one, and premultiplies once at the
// end: a run of curves and colour controls undoes premultiplication once instead of once per
// stage. For opaque pixels the conversions it leaves out are exact (alpha 1), so the fused
// chain computes the very bits of one stage after the other.

#include "imaging/Image.hpp"
#include "imaging/Node.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

enum class PixelForm : std::uint8_t {
  premultiplied, // linear light, colour premultiplied by alpha (the engine's own form)
  straight,      // linear light, straight colour
  encoded,       // straight colour, sRGB-encoded (TransferCurves.hpp, table form)
  linear,        // either of the first two: the formula is linear in the colour (a scale, a
                 // matrix), so the stage takes whichever the chain holds
};

// One row's pixels as planes: red, green, blue and alpha, each `padded` floats. `padded` is the
// row's width rounded up to whole blocks, so kernels run fixed-width inner loops that the
// compiler turns into vector code at any optimisation level (PlaneKernels.hpp). Values past the
// row's width are opaque black when the chain starts and are never written back.
struct PixelPlanes {
  static constexpr int block = 8;
  float* red = nullptr;
  float* green = nullptr;
  float* blue = nullptr;
  float* alpha = nullptr;
  int padded = 0;

  static int paddedWidth(int width) { return (width + block - 1) / block * block; }
};

class PointStage {
public:
  virtual ~PointStage();
  // The form apply wants its pixels in.
  virtual PixelForm form() const = 0;
  // Transforms the planes' pixels (x, y) … (x + padded − 1, y), given in form(); alpha may be
  // read, and changed only by stages of the premultiplied or straight form.
  virtual void apply(const PixelPlanes& planes, int x, int y) const = 0;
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
  struct RowPlanes;
  void runRows(const TileView& pixels, std::size_t first, const PixelPlanes& planes) const;

  NodePtr input_;
  std::vector<PointStagePtr> stages_;
};

} // namespace imaging
