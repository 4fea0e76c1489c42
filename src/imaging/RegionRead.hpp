#pragma once

// Which part of a leaf a render reads: for a leaf whose pixels are costly to make (a raw
// developed region by region), so that exactly that part is made, in one go, before the real
// render. The graph is built a second time over a stand-in leaf of the same extent that only
// notes the regions asked of it and answers transparent black, and the rectangle is rendered
// through it: the regions a node asks of its inputs do not depend on the pixels, so the real
// render asks the same.

#include "imaging/Context.hpp"
#include "imaging/Image.hpp"

#include <functional>
#include <stop_token>

namespace imaging {

// The smallest region covering every region of the leaf (extent `leafExtent`) that rendering
// `rect` of graph(leaf) reads; empty when it reads none. Throws like Context::render.
PixelRect regionRead(const Extent& leafExtent, const std::function<Image(const Image&)>& graph,
                     const Extent& rect, const Context& context,
                     const std::stop_token& stop = {});

} // namespace imaging
