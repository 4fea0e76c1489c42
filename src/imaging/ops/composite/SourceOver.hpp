#pragma once

// Porter–Duff "source over": the foreground laid over the background,
//   out = fg + bg·(1 − fg.alpha)
// on premultiplied pixels (all four channels). The extent is the union of both extents.

#include "imaging/Image.hpp"

namespace imaging {

Image sourceOver(const Image& foreground, const Image& background);

} // namespace imaging
