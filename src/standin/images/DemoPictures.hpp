#pragma once

// Demo pictures for the image hosts, drawn by code so the repository carries no image files:
// simple landscapes (a sky gradient, a sun, layered hills) in six palettes, landscape and
// portrait, encoded as JPEG.

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

struct DemoPicture {
  std::string key;
  std::string jpeg;
  int width = 0;
  int height = 0;
};

// The six demo pictures, "demo/1.jpg" to "demo/6.jpg", each at most `longEdge` pixels wide or high.
std::vector<DemoPicture> makeDemoPictures(int longEdge = 1600);

// A landscape in palette `palette` (any number; the six repeat) shown `width` × `height`, as a
// JPEG stored under EXIF `orientation` (1 to 8): its pixels are turned so that a viewer applying
// the orientation shows the landscape upright. Orientation 1 writes no EXIF.
std::string makeDemoPhoto(std::size_t palette, int width, int height, int orientation);

// The same landscape, upright, as an 8-bit RGB PNG.
std::string makeDemoPng(std::size_t palette, int width, int height);

// A JPEG of a few hundred bytes whose header claims `width` × `height` pixels (up to 65,535 a
// side): what a hostile host serves to make a client allocate a picture it never gets. The
// stand-in itself refuses to decode it (over 100 megapixels) or serves it as stored.
std::string makeOverclaimingJpeg(int width, int height);

} // namespace standin
