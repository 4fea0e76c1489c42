// Luminance unsharp-mask node.

#include "imaging/ops/filter/SharpenLuminance.hpp"

#include "imaging/Interleaved.hpp"
#include "imaging/Vectorize.hpp"
#include "imaging/ops/filter/GaussianKernel.hpp"

#include <vector>

namespace imaging {

namespace {

using namespace interleaved;

// The luminance of `width` interleaved pixels; eight at a time split into channels.
IMAGING_VECTOR_CLONES
void luminance(const float* __restrict p, int width, float* __restrict l) {
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    Float8 r, g, b, a;
    split8(p + i * 4, r, g, b, a);
    store8(l + i, 0.2126f * r + 0.7152f * g + 0.0722f * b);
  }
  for (; i < width; ++i) {
    l[i] = 0.2126f * p[i * 4] + 0.7152f * p[i * 4 + 1] + 0.0722f * p[i * 4 + 2];
  }
}

// The colour moved by amount × (luminance − blurred luminance); alpha unchanged. Eight pixels
// at a time: each vector of two pixels gets its pixels' amounts in the colour lanes, and keeps
// its alpha lanes as they were (not by adding zero, which would turn −0 into 0).
IMAGING_VECTOR_CLONES
void sharpen(const float* __restrict in, const float* __restrict l, const float* __restrict b,
             int width, float amount, float* __restrict out) {
  // A lane of −1 has all bits set and takes the moved value; 0 keeps the input's lane, here the
  // two alphas.
  constexpr Int8 colourLanes = {-1, -1, -1, 0, -1, -1, -1, 0};
  // Entry k repeats the amounts of pixels 2k and 2k + 1 four times each, to line up with two
  // interleaved pixels: k = 1 gives amounts 2 and 3.
  constexpr Int8 spread[4] = {{0, 0, 0, 0, 1, 1, 1, 1},
                              {2, 2, 2, 2, 3, 3, 3, 3},
                              {4, 4, 4, 4, 5, 5, 5, 5},
                              {6, 6, 6, 6, 7, 7, 7, 7}};
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    Float8 luma, blurred;
    load8(luma, l + i);
    load8(blurred, b + i);
    const Float8 delta = amount * (luma - blurred);
    for (int pair = 0; pair < 4; ++pair) {
      Float8 pixels;
      load8(pixels, in + (i + pair * 2) * 4);
      const Float8 moved = pixels + __builtin_shuffle(delta, spread[pair]);
      store8(out + (i + pair * 2) * 4, colourLanes ? moved : pixels);
    }
  }
  // Takes the pixels left over when fewer than eight remain: for width 21 the vectors cover 0…15
  // and this loop 16…20.
  for (; i < width; ++i) {
    const float delta = amount * (l[i] - b[i]);
    out[i * 4] = in[i * 4] + delta;
    out[i * 4 + 1] = in[i * 4 + 1] + delta;
    out[i * 4 + 2] = in[i * 4 + 2] + delta;
    out[i * 4 + 3] = in[i * 4 + 3];
  }
}

class SharpenLuminanceNode final : public Node {
public:
  // Members are initialised in declaration order, so kernel_ has to stay above halo_, which is
  // read from its size: 13 weights give a halo of 6.
  SharpenLuminanceNode(NodePtr input, double sharpness, double radius)
      : Node(input->extent()), input_(std::move(input)), amount_(static_cast<float>(sharpness)),
        kernel_(gaussianKernel(radius)), halo_(static_cast<int>(kernel_.size() / 2)) {}

  // The blur at a pixel reads halo_ pixels on each side, so a 10 × 10 tile with halo 6 needs 22 ×
  // 22 input pixels.
  PixelRect regionOfInterest(int, const PixelRect& out) const override {
    return out.outset(halo_, halo_);
  }

protected:
  void render(const TileView& dst) const override {
    const PixelRect region = regionOfInterest(0, dst.rect);
    TileBuffer source(region);
    input_->fill(source.view());
    const int width = region.width(), height = region.height();
    // Covers the halo too, since the blur reads luminance outside the tile; blurred holds only the
    // tile's own pixels.
    Scratch luma(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = region.y0; y < region.y1; ++y) {
      luminance(source.view().row(y), width, luma.data() + std::ptrdiff_t{y - region.y0} * width);
    }
    const int rows = dst.rect.height();
    Scratch scratch(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
    Scratch blurred(static_cast<std::size_t>(dst.rect.width()) * static_cast<std::size_t>(rows));
    // width counts the halo columns, while rows is the tile's height alone: luma holds halo_ more
    // rows before and after, which the vertical pass reads.
    blurPlane(luma.data(), width, rows, kernel_, scratch.data(), blurred.data());
    for (int y = dst.rect.y0; y < dst.rect.y1; ++y) {
      const float* in = source.view().at(dst.rect.x0, y);
      // Steps over halo_ columns, and y − region.y0 over halo_ rows, so that in, l and b start at
      // the same pixel.
      const float* l = luma.data() + std::ptrdiff_t{y - region.y0} * width + halo_;
      const float* b = blurred.data() + std::ptrdiff_t{y - dst.rect.y0} * dst.rect.width();
      sharpen(in, l, b, dst.rect.width(), amount_, dst.row(y));
    }
  }

private:
  NodePtr input_;
  float amount_;
  std::vector<float> kernel_;
  int halo_;
};

} // namespace

Image sharpenLuminance(const Image& input, double sharpness, double radius) {
  // The negated test also catches a radius that is not a number. A negative sharpness passes and
  // softens the luminance instead.
  if (sharpness == 0 || !(radius > 0)) {
    return input;
  }
  return Image(std::make_shared<SharpenLuminanceNode>(input.node(), sharpness, radius));
}

} // namespace imaging
