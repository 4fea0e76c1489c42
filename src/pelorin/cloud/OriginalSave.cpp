/*
 * Copies a file piece by piece into a temporary file beside the target, then renames it.
 * saveOriginal() sets the order of the steps and turns a FileError from one of them, including
 * those of copyInto() and readSome(), into one about the target.
 */
#include "pelorin/cloud/OriginalSave.hpp"

#include "ostrel/base/Files.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace pelorin {

namespace {

namespace fs = std::filesystem;
using ostrel::FileDescriptor;
namespace Files = ostrel::Files;

constexpr std::size_t chunk = 1 << 20;

// Reads up to `size` bytes, retrying interruptions; 0 at the end.
std::size_t readSome(const FileDescriptor& file, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(file.get(), into, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      throw ostrel::FileError(errno, "read");
    }
  }
}

void copyInto(const fs::path& source, const FileDescriptor& target) {
  FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC), source);
  if (!from) {
    throw ostrel::FileError(errno, "open");
  }
  std::vector<char> buffer(chunk);
  for (;;) {
    // A read may return less than asked; only 0 ends the loop. A file of 2.5 MiB takes at least
    // three reads plus the one that returns 0.
    const std::size_t got = readSome(from, buffer.data(), buffer.size());
    if (got == 0) {
      return;
    }
    Files::writeAll(target, std::string_view(buffer.data(), got));
  }
}

} // namespace

void saveOriginal(const fs::path& source, const fs::path& target) {
  const fs::path folder = target.parent_path();
  try {
    Files::removeStaleTemporaries(folder);
    // In the target's own folder, because a rename cannot cross file systems.
    Files::TemporaryItem temporary(folder / Files::temporaryName());
    FileDescriptor file = Files::createExclusive(temporary.path(), 0644);
    copyInto(source, file);
    Files::syncFile(file);
    file.close();
    Files::renameExclusive(temporary.path(), target);
    // The file now has its final name, so the clean-up of the temporary path is called off.
    temporary.keep();
  } catch (const ostrel::FileError& error) {
    // Told by the chosen name: the temporary one means nothing to the user.
    throw Files::failure(error.error(), "保存", target);
  }
}

} // namespace pelorin
