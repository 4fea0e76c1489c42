#pragma once

// A PNG writer for demo originals: 8-bit RGB, unfiltered rows in stored (uncompressed) deflate
// blocks. Large, but any reader opens it, and the stand-in needs no compression library.

#include "standin/images/Pixels.hpp"

#include <string>

namespace standin {

std::string encodePng(const RgbImage& image);

} // namespace standin
