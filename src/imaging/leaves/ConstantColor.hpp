#pragma once

// One colour over an extent (usually infinite): the graph leaf of constant-colour images.

#include "imaging/Image.hpp"
#include "imaging/Node.hpp"

namespace imaging {

class ConstantColor final : public Node {
public:
  ConstantColor(const Color& color, const Extent& extent);
  bool isRowwise() const override { return true; }

protected:
  void render(const TileView& dst) const override;

private:
  float pixel_[4]; // premultiplied
};

} // namespace imaging
