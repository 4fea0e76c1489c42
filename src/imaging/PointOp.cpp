// The fused chain node behind every per-pixel operation.

#include "imaging/PointOp.hpp"

namespace imaging {

PointChain::PointChain(NodePtr input, std::vector<PointStagePtr> stages)
    : Node(input->extent()), input_(std::move(input)), stages_(std::move(stages)) {}

void PointChain::applyStages(const TileView& pixels, std::size_t first) const {
  for (int y = pixels.rect.y0; y < pixels.rect.y1; ++y) {
    float* row = pixels.row(y);
    for (std::size_t k = first; k < stages_.size(); ++k) {
      stages_[k]->apply(row, pixels.rect.width(), pixels.rect.x0, y);
    }
  }
}

void PointChain::render(const TileView& dst) const {
  if (!input_->isRowwise()) {
    input_->fill(dst);
    applyStages(dst);
    return;
  }
  for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
    const TileView row = dst.sub({dst.rect.x0, y, dst.rect.x1, y + 1});
    input_->fill(row);
    applyStages(row);
  }
}

PointStage::~PointStage() = default;

Image applyPointStage(const Image& input, PointStagePtr stage) {
  if (const auto* chain = dynamic_cast<const PointChain*>(input.node().get())) {
    auto stages = chain->stages();
    stages.push_back(std::move(stage));
    return Image(std::make_shared<PointChain>(chain->input(), std::move(stages)));
  }
  return Image(std::make_shared<PointChain>(input.node(), std::vector{std::move(stage)}));
}

} // namespace imaging
