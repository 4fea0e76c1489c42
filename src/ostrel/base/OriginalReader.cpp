/*
 * Opens a file and streams its bytes to a callback through one reused buffer, so the bytes of a
 * span are overwritten by the next read and must be used or copied before `consume` returns.
 */
#include "ostrel/base/OriginalReader.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 20;

} // namespace

FileDescriptor openOriginal(const std::string& path) {
  // Closing a file that was only read cannot lose data; the descriptor closes quietly.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW), path);
  if (!file) {
    throw OstrelError(unreadableOriginal);
  }
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

void readOriginal(const FileDescriptor& file, const CancelToken& cancel,
                  const std::function<void(std::span<const std::byte>)>& consume) {
  std::vector<std::byte> chunk(chunkSize);
  for (;;) {
    cancel.check();
    const auto count = ::read(file.get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      throw OstrelError(unreadableOriginal);
    }
    // Zero means end of file, so an empty file ends here without `consume` being called.
    if (count == 0) {
      return;
    }
    // A read may return less than a full chunk.
    consume(std::span(chunk.data(), static_cast<std::size_t>(count)));
  }
}

} // namespace ostrel
