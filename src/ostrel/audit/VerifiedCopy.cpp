// Verified copy of an original: exclusive temporary copy, flush, cache drop, digest comparison,
// exclusive rename with folder flush, all through the file-writing module.

#include "ostrel/audit/VerifiedCopy.hpp"

#include "ostrel/audit/FileAudit.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/OriginalReader.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::FileAudit {
namespace {

void checkFolder(const std::string& folder) {
  struct stat item {};
  if (::stat(folder.c_str(), &item) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw OstrelError("归档目录不可用");
    }
    throw OstrelError("无法读取归档目录的属性");
  }
  if (!S_ISDIR(item.st_mode)) {
    throw OstrelError("归档目录不可用");
  }
}

// Copies the original's bytes and permission bits into the new, empty file (as a file manager's
// copy does), then flushes it to the device and drops its cached pages, which are clean after the
// flush, so the verification reads the copy back from the device. Returns the original's status,
// whose times the finished copy takes over.
struct stat copyInto(const std::string& original, const FileDescriptor& target,
                     const CancelToken& cancel) {
  const FileDescriptor source = openOriginal(original);
  struct stat item {};
  if (::fstat(source.get(), &item) != 0) {
    throw OstrelError(unreadableOriginal);
  }
  readOriginal(source, cancel, [&](std::span<const std::byte> chunk) {
    Files::writeAll(target,
                    std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
  });
  // Failing to carry permissions or times over does not make the copy wrong; the bytes are what
  // is verified.
  ::fchmod(target.get(), item.st_mode & 07777);
  Files::syncFile(target);
  Files::dropCachedPages(target);
  return item;
}

std::string fileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string archive(const Photo& photo, const std::string& folder, const CancelToken& cancel) {
  photo.checkOriginal();
  checkFolder(folder);
  Files::removeStaleTemporaries(folder);
  const auto base = folder.ends_with('/') ? folder : folder + "/";
  const auto temporaryPath = base + Files::temporaryName();
  cancel.check();

  const auto finalPath = base + fileName(photo.path);
  // File-system failures on the hidden temporary copy name the copy the user asked for.
  const auto forCopy = [&](const FileError& error) {
    return Files::failure(error.error(), "保存", finalPath);
  };
  std::optional<Files::TemporaryItem> temporary;
  struct stat original {};
  try {
    auto target = Files::createExclusive(temporaryPath, 0600);
    temporary.emplace(temporaryPath);
    original = copyInto(photo.path, target, cancel);
    target.close();
  } catch (const FileError& error) {
    throw forCopy(error);
  }

  const auto originalDigest = hash(photo, cancel);
  const auto copyDigest = hash(Photo(temporaryPath), cancel);
  if (originalDigest != copyDigest) {
    throw OstrelError("原片与副本校验不一致");
  }
  cancel.check();

  try {
    Files::renameExclusive(temporaryPath, finalPath);
    temporary->keep();
    // The original's times are given to the copy only under its final name: while it works, a
    // temporary copy keeps a recent time, so that no cleanup takes it for a stale leftover.
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    ::utimensat(AT_FDCWD, finalPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
  } catch (const FileError& error) {
    if (error.targetExists()) {
      throw OstrelError("归档目录中已有同名文件「" + fileName(photo.path) + "」");
    }
    throw forCopy(error);
  }
  return finalPath;
}

} // namespace ostrel::FileAudit
