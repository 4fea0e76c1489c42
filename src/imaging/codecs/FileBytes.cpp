#include "imaging/codecs/FileBytes.hpp"

#include "imaging/Error.hpp"

#include <fstream>

namespace imaging {

std::vector<std::byte> readFileBytes(const std::filesystem::path& path, std::int64_t maxBytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    throw ImagingError("cannot open " + path.string());
  std::streamoff size = in.tellg();
  if (size < 0)
    throw ImagingError("cannot read " + path.string());
  if (size > maxBytes)
    throw ImagingError("file too large: " + path.string());
  std::vector<std::byte> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
    throw ImagingError("cannot read " + path.string());
  return bytes;
}

std::vector<std::byte> readFileHead(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw ImagingError("cannot open " + path.string());
  std::vector<std::byte> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

} // namespace imaging
