#pragma once

namespace imaging {

// What a file's header says of its first image before any pixel is decoded: the pixel size as
// stored (before the orientation is applied) and the EXIF orientation, 1 to 8.
struct StoredHeader {
  int width = 0;
  int height = 0;
  int orientation = 1;
};

} // namespace imaging
