// Mask blend node.

#include "imaging/ops/composite/BlendWithMask.hpp"

#include "imaging/PointOp.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Mixes input and background by the mask's luminance, using the destination as the input's working
// buffer. The constructor checks whether the input is a point chain that continues the background;
// if so, rendering copies the finished background into the destination and runs the remaining
// stages there. Otherwise the input fills the destination itself, and in both cases the final loop
// blends the background buffer back in.
class BlendWithMaskNode final : public Node {
public:
  BlendWithMaskNode(NodePtr input, NodePtr background, NodePtr mask)
      : Node(input->extent().united(background->extent())), input_(std::move(input)),
        background_(std::move(background)), mask_(std::move(mask)) {
    // Has to run after the members are set, since it inspects input_ and background_, not the
    // moved-from parameters.
    findSharedChain();
  }

  bool isRowwise() const override {
    return input_->isRowwise() && background_->isRowwise() && mask_->isRowwise();
  }
  PixelRect regionOfInterest(int, const PixelRect& out) const override { return out; }

protected:
  void render(const TileView& dst) const override {
    TileBuffer background(dst.rect);
    TileBuffer mask(dst.rect);
    background_->fill(background.view());
    mask_->fill(mask.view());
    if (sharedChain_) {
      for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
        std::memcpy(dst.row(y), background.view().row(y),
                    sizeof(float) * 4 * static_cast<std::size_t>(dst.rect.width()));
      }
      sharedChain_->applyStages(dst, firstExtraStage_);
    } else {
      input_->fill(dst);
    }
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      float* out = dst.row(y);
      const float* bg = background.view().row(y);
      const float* m = mask.view().row(y);
      for (int i = 0; i < dst.rect.width(); ++i) {
        const float* q = m + i * 4;
        // The weight comes from the mask's colour alone, not its alpha. With weight 0.5, a
        // background of 0.2 and an input of 0.6 give 0.2 + 0.4·0.5 = 0.4.
        const float w = std::clamp(0.2126f * q[0] + 0.7152f * q[1] + 0.0722f * q[2], 0.0f, 1.0f);
        for (int c = 0; c < 4; ++c) {
          out[i * 4 + c] = bg[i * 4 + c] + (out[i * 4 + c] - bg[i * 4 + c]) * w;
        }
      }
    }
  }

private:
  // Whether the input's stages extend the background: either the input chain reads the
  // background node, or both are chains over one node and the background's stages begin the
  // input's.
  void findSharedChain() {
    const auto* chain = dynamic_cast<const PointChain*>(input_.get());
    if (!chain) {
      return;
    }
    // firstExtraStage_ stays 0 here, because every stage of the chain comes after the background.
    if (chain->input() == background_) {
      sharedChain_ = chain;
      return;
    }
    const auto* base = dynamic_cast<const PointChain*>(background_.get());
    // The size test comes before std::equal, which would otherwise read past the end of a shorter
    // input chain.
    if (!base || base->input() != chain->input() ||
        base->stages().size() > chain->stages().size() ||
        !std::equal(base->stages().begin(), base->stages().end(), chain->stages().begin())) {
      return;
    }
    sharedChain_ = chain;
    // With two background stages and five input stages this is 2, so stages 2 to 4 are run on the
    // copy.
    firstExtraStage_ = base->stages().size();
  }

  NodePtr input_, background_, mask_;
  // Not owning: it points at the node that input_ keeps alive, and null means the input is
  // rendered separately.
  const PointChain* sharedChain_ = nullptr;
  std::size_t firstExtraStage_ = 0;
};

} // namespace

Image blendWithMask(const Image& input, const Image& background, const Image& mask) {
  return Image(std::make_shared<BlendWithMaskNode>(input.node(), background.node(), mask.node()));
}

} // namespace imaging
