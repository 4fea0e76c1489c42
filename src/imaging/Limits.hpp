#pragma once

#include <cstdint>

namespace imaging {

// Caps on what an untrusted file can make the program allocate. A decoder refuses any image
// whose pixel count or working memory would exceed them, before it allocates.
struct Limits {
  // 200 megapixels: larger than any camera sensor or stitched panorama we expect to open.
  static constexpr std::int64_t maxPixels = 200'000'000;
  // Longest side of any image, in pixels.
  static constexpr std::int64_t maxSide = 65'535;
  // Bytes a single decode may hold at once (the float working copy of maxPixels fits).
  static constexpr std::int64_t maxBytes = std::int64_t{4} << 30;
};

} // namespace imaging
