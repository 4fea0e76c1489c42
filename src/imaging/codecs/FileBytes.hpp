#pragma once

// How the codecs open files. Every reader opens an image file through `ImageFile`: a symbolic
// link as the last component is refused, the open never waits (a pipe or device named like a
// photo, perhaps swapped in between a check and the open, is refused at once instead of blocking
// for ever), only a regular file is accepted, and everything is read from that one descriptor.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imaging {

class ImageFile {
public:
  // Opens `path` for reading. Throws ImagingError when it cannot be opened, is a symbolic link or
  // is not a regular file.
  explicit ImageFile(const std::filesystem::path& path);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  int descriptor() const { return descriptor_; }
  std::int64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

  // A name for this very file, for libraries that open files by name (LibRaw, Exiv2): the
  // descriptor's entry in /proc/self/fd, which names what was opened and checked here, whatever
  // the original path names by now. Valid while this object lives.
  std::string libraryPath() const;

  // The whole file. Throws ImagingError when it is larger than `maxBytes` or cannot be read.
  std::vector<std::byte> readAll(std::int64_t maxBytes) const;
  // Up to `count` leading bytes (fewer when the file is shorter).
  std::vector<std::byte> readHead(std::size_t count) const;
  // Up to `count` bytes from `offset`; fewer at the end of the file.
  std::size_t readAt(std::int64_t offset, void* into, std::size_t count) const;

private:
  std::filesystem::path path_;
  int descriptor_ = -1;
  std::int64_t size_ = 0;
};

// The whole file (ImageFile::readAll). Throws ImagingError when it cannot be read or is larger
// than maxBytes.
std::vector<std::byte> readFileBytes(const std::filesystem::path& path, std::int64_t maxBytes);

// Up to `count` leading bytes (fewer when the file is shorter). Throws ImagingError when the file
// cannot be opened.
std::vector<std::byte> readFileHead(const std::filesystem::path& path, std::size_t count);

} // namespace imaging
