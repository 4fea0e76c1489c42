/*
 * Opens a file once, checks what was opened, and serves all reads from that descriptor. The
 * whole-file and head reads both go through readAt, which takes explicit offsets and so leaves no
 * shared file position to disturb. The free functions open a temporary ImageFile for a single
 * read.
 */
#include "imaging/codecs/FileBytes.hpp"

#include "imaging/Error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

ImageFile::ImageFile(const std::filesystem::path& path) : path_(path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) {
    throw ImagingError(std::string(errno == ELOOP ? "symbolic link: " : "cannot open ") +
                       path.string());
  }
  struct stat status {};
  // The check is on the descriptor, not the path, so it describes the file actually opened. The
  // descriptor is closed by hand because the destructor does not run when the constructor throws.
  if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor_);
    throw ImagingError("not a regular file: " + path.string());
  }
  size_ = status.st_size;
}

ImageFile::~ImageFile() {
  ::close(descriptor_);
}

std::string ImageFile::libraryPath() const {
  return "/proc/self/fd/" + std::to_string(descriptor_);
}

std::size_t ImageFile::readAt(std::int64_t offset, void* into, std::size_t count) const {
  auto* bytes = static_cast<char*>(into);
  std::size_t filled = 0;
  // pread may return fewer bytes than asked, so the loop goes on until the count is met or a read
  // of 0 marks the end; an interrupted call is repeated.
  while (filled < count) {
    const ssize_t got = ::pread(descriptor_, bytes + filled, count - filled,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(filled)));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      throw ImagingError("cannot read " + path_.string());
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

std::vector<std::byte> ImageFile::readAll(std::int64_t maxBytes) const {
  if (size_ > maxBytes)
    throw ImagingError("file too large: " + path_.string());
  std::vector<std::byte> bytes(static_cast<std::size_t>(size_));
  // A file that has shrunk since its size was taken gives a short read and is refused.
  if (readAt(0, bytes.data(), bytes.size()) != bytes.size())
    throw ImagingError("cannot read " + path_.string());
  return bytes;
}

std::vector<std::byte> ImageFile::readHead(std::size_t count) const {
  std::vector<std::byte> bytes(count);
  bytes.resize(readAt(0, bytes.data(), count));
  return bytes;
}

std::vector<std::byte> readFileBytes(const std::filesystem::path& path, std::int64_t maxBytes) {
  return ImageFile(path).readAll(maxBytes);
}

std::vector<std::byte> readFileHead(const std::filesystem::path& path, std::size_t count) {
  return ImageFile(path).readHead(count);
}

} // namespace imaging
