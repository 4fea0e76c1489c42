/*
 * Writes, moves, reads and cleans up files so that a failure or crash leaves either the old state
 * or the new one under the visible name. New content goes into a hidden file with a random name,
 * is flushed if asked, and only then renamed into place, with the folder flushed last. A guard
 * object removes the hidden item when a step throws, and a later sweep deletes what a killed
 * process left behind. Reads check the file's kind, size and time around the read. System errors
 * become FileError, carrying the errno and a finished Chinese sentence.
 */
#include "ostrel/base/Files.hpp"

#include "ostrel/base/Uuid.hpp"

#include <ctime>
#include <dirent.h>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// The cause of a failure in the words of the application; the system's own text for the rare
// rest.
std::string cause(int error) {
  switch (error) {
  case EEXIST:
    return "已存在同名项目";
  case ENOENT:
    return "文件或文件夹不存在";
  case EACCES:
  case EPERM:
    return "没有权限";
  case ENOSPC:
    return "磁盘空间不足";
  case EDQUOT:
    return "超出磁盘配额";
  case EROFS:
    return "磁盘为只读";
  case ENOTDIR:
    return "路径中有一项不是文件夹";
  case EISDIR:
    return "目标是文件夹";
  case ENOTEMPTY:
    return "文件夹不为空";
  case EXDEV:
    return "不能在不同磁盘之间移动";
  case ELOOP:
    return "路径是符号链接";
  case ENAMETOOLONG:
    return "名称过长";
  case EIO:
    return "磁盘读写出错";
  case EFBIG:
    return "文件过大";
  // On Linux ENOTSUP has the same value, so this case covers both; a separate one would not
  // compile.
  case EOPNOTSUPP:
    return "文件系统不支持此操作";
  default:
    return std::generic_category().message(error);
  }
}

std::string quoted(const fs::path& path) {
  return "“" + path.string() + "”";
}

FileError moveFailure(int error, const fs::path& from, const fs::path& to) {
  return FileError(error, "无法将" + quoted(from) + "移动到" + quoted(to) + "：" + cause(error));
}

// Maps each refusal to an errno, so callers that look only at the code still see a fitting one.
// Both `changed` and `system` leave the switch and get the "changed while reading" sentence with
// EAGAIN.
FileError refusal(FileError::Reason reason, const fs::path& path) {
  switch (reason) {
  case FileError::Reason::symbolicLink:
    return FileError(ELOOP, "无法读取" + quoted(path) + "：它是符号链接", reason);
  case FileError::Reason::notRegularFile:
    return FileError(EINVAL, "无法读取" + quoted(path) + "：它不是普通文件", reason);
  case FileError::Reason::tooLarge:
    return FileError(EFBIG, "无法读取" + quoted(path) + "：文件过大", reason);
  case FileError::Reason::changed:
  case FileError::Reason::system:
    break;
  }
  return FileError(EAGAIN, "无法读取" + quoted(path) + "：文件在读取时被更改", reason);
}

// A bare name such as "x" has an empty parent, which cannot be opened for flushing, so the current
// folder stands in for it.
fs::path folderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Flushes the folder of `to`, and the folder of `from` when the move left a different one.
void syncFoldersAfterMove(const fs::path& from, const fs::path& to) {
  // The new name is flushed before the removal of the old one is, so a crash between the two
  // flushes does not leave the move recorded only as a removal. The comparison below is purely
  // textual: "a/./b" and "a/b" count as one folder, while a folder reached through a link counts
  // as different and merely costs a second flush.
  Files::syncFolder(folderOf(to));
  if (folderOf(from).lexically_normal() != folderOf(to).lexically_normal()) {
    Files::syncFolder(folderOf(from));
  }
}

// Opens `path` read-only and flushes it to stable storage. A folder on a file system that cannot
// flush folders answers EINVAL or ENOTSUP; there is nothing more to do, so that counts as done.
void flush(const fs::path& path, int flags) {
  // O_NONBLOCK keeps the open from waiting on a named pipe. The extra `flags` let syncFolder
  // insist on a folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
  if (fd < 0) {
    throw Files::failure(errno, "打开", path);
  }
  const FileDescriptor item(fd, path);
  if (::fsync(fd) == 0) {
    return;
  }
  // Saved at once, because the fstat below may overwrite errno. The leniency holds for folders
  // alone: a regular file that answers EINVAL is still reported as a failed write.
  const int error = errno;
  struct stat status;
  const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  if (!folder || (error != EINVAL && error != ENOTSUP)) {
    throw Files::failure(error, "写入", path);
  }
}

// Size and modification time to the nanosecond; readChecked compares them before and after reading
// to notice a rewrite that kept the length.
bool sameStamp(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

// The errno goes to the base class and the sentence is kept apart, so a catcher can build another
// sentence from the same code, as writeAtomically does.
FileError::FileError(int error, std::string message, Reason reason)
    : std::system_error(error, std::generic_category()), message_(std::move(message)),
      reason_(reason) {}

// A negative number means nothing is owned. A failing close goes unnoticed here, so code that
// writes calls close() itself to learn of late write errors.
FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Without this both objects would close the same number, and the second close could hit a file
  // opened in between.
  other.fd_ = -1;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor and then forget it.
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

void FileDescriptor::close() {
  const int fd = fd_;
  // Given up before closing, so that the destructor does not close the number again when the throw
  // below unwinds.
  fd_ = -1;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    throw Files::failure(errno, "写入", path_);
  }
}

namespace Files {

// isTemporaryName must accept what this makes; if the two drift apart, removeStaleTemporaries no
// longer recognises leftovers.
std::string temporaryName() {
  return ".pelorin-" + Uuid::random().text();
}

// `action` is a bare verb placed inside the sentence: failure(ENOSPC, "写入", "/a/b") gives
// 无法写入“/a/b”：磁盘空间不足. Pass errno straight in or save it first, since any call in between may change
// it.
FileError failure(int error, std::string_view action, const fs::path& item) {
  return FileError(error, "无法" + std::string(action) + quoted(item) + "：" + cause(error));
}

FileDescriptor createExclusive(const fs::path& path, mode_t mode) {
  // O_EXCL makes an existing name, even a dangling link, fail with EEXIST, so success proves that
  // this call made the file. The umask may still reduce `mode`.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    throw Files::failure(errno, "创建", path);
  }
  return FileDescriptor(fd, path);
}

void writeAll(const FileDescriptor& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw Files::failure(errno, "写入", file.path());
    }
    // A write may take fewer bytes than offered, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// As few calls as the system allows, resuming after a short write.
void writeAll(const FileDescriptor& file, std::span<const std::string_view> pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  std::size_t next = 0;
  std::size_t offset = 0; // into pieces[next], after a short write
  while (next < pieces.size()) {
    vectors.clear();
    // writev refuses more than IOV_MAX entries, so longer lists go out in several rounds. Only the
    // first piece of a round can be partly written already.
    for (std::size_t i = next; i < pieces.size() && vectors.size() < IOV_MAX; ++i) {
      const std::string_view piece = pieces[i].substr(i == next ? offset : 0);
      if (!piece.empty()) {
        vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
      }
    }
    // The loop above skips empty pieces without counting them, so no vectors means no bytes are
    // left.
    if (vectors.empty()) {
      return;
    }
    ssize_t written = ::writev(file.get(), vectors.data(), static_cast<int>(vectors.size()));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw Files::failure(errno, "写入", file.path());
    }
    // Advances past what was taken. With pieces "abcd", "" and "efg" and 5 bytes written, the
    // first uses up 4, the empty one 0, and the remaining 1 sets `offset` to 1 in the third, so
    // the next round starts at "fg".
    while (next < pieces.size() && written >= 0) {
      const std::size_t left = pieces[next].size() - offset;
      if (static_cast<std::size_t>(written) < left) {
        offset += static_cast<std::size_t>(written);
        break;
      }
      written -= static_cast<ssize_t>(left);
      ++next;
      offset = 0;
    }
  }
}

void writeAtomically(const fs::path& path, std::string_view bytes, mode_t mode,
                     Durability durability) {
  writeAtomically(path, std::span(&bytes, 1), mode, durability);
}

void writeAtomically(const fs::path& path, std::span<const std::string_view> pieces, mode_t mode,
                     Durability durability) {
  const fs::path folder = folderOf(path);
  const bool flushed = durability == Durability::flushed;
  // Failures name the file the caller asked for, not the hidden temporary one.
  try {
    FileDescriptor file = createExclusive(folder / temporaryName(), mode);
    // Guarded only after creation succeeded; guarding earlier could delete someone else's file of
    // that name.
    TemporaryItem temporary(file.path());
    writeAll(file, pieces);
    if (flushed) {
      syncFile(file);
    }
    // Closed before the rename, since some file systems report a failed write only on close, and
    // the old file must survive that.
    file.close();
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
      throw Files::failure(errno, "保存", path);
    }
    temporary.keep();
  } catch (const FileError& error) {
    throw Files::failure(error.error(), "保存", path);
  }
  // The new content is already in place here, so an error from this flush does not mean that the
  // old file is still there.
  if (flushed) {
    syncFolder(folder);
  }
}

void renameExclusive(const fs::path& from, const fs::path& to) {
  // The content must reach the device before the new name does, or a crash could leave the final
  // name on incomplete data.
  syncFile(from);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    syncFoldersAfterMove(from, to);
    return;
  }
  const int error = errno;
  // These codes can mean that the kernel or file system does not know RENAME_NOREPLACE. Any other,
  // EEXIST above all, is a real refusal and must not reach the fallback.
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP) {
    throw moveFailure(error, from, to);
  }
  struct stat status;
  // Folders cannot be hard-linked, so the fallback is closed to them and the first error is
  // reported.
  if (::lstat(from.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    throw moveFailure(error, from, to);
  }
  linkThenUnlink(from, to);
}

// Link fails with EEXIST when the target exists, which keeps the promise not to replace anything.
// For a moment the file has both names; if the old one cannot be removed, the new one is withdrawn
// so that the move fails as a whole.
void linkThenUnlink(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    throw moveFailure(errno, from, to);
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    throw moveFailure(error, from, to);
  }
  syncFoldersAfterMove(from, to);
}

void syncFile(const FileDescriptor& file) {
  if (::fsync(file.get()) != 0) {
    throw Files::failure(errno, "写入", file.path());
  }
}

void syncFile(const fs::path& path) {
  flush(path, 0);
}

void syncFolder(const fs::path& path) {
  flush(path, O_DIRECTORY);
}

bool dropCachedPages(const FileDescriptor& file) {
  // The kernel drops only pages already written back, so dirty ones are flushed first. The result
  // tells whether the advice was accepted, not whether any page really left memory.
  if (::fdatasync(file.get()) != 0) {
    throw Files::failure(errno, "写入", file.path());
  }
  return ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED) == 0;
}

namespace {

// The checks and the read of `readBounded`; `room(n)` gives memory for n bytes, one more than
// the file announced, to notice a file that grew. Returns the number of bytes read.
template <class Room>
std::size_t readChecked(const fs::path& path, std::size_t maxBytes, Room room) {
  // O_NONBLOCK keeps a named pipe from stalling the open; fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) {
      throw refusal(FileError::Reason::symbolicLink, path);
    }
    throw Files::failure(errno, "读取", path);
  }
  FileDescriptor file(fd, path);
  struct stat before;
  if (::fstat(fd, &before) != 0) {
    throw Files::failure(errno, "读取", path);
  }
  if (!S_ISREG(before.st_mode)) {
    throw refusal(FileError::Reason::notRegularFile, path);
  }
  const auto size = static_cast<std::size_t>(before.st_size);
  // Checked before `room` is called, so an oversized file costs no memory; exactly `maxBytes` is
  // still accepted.
  if (size > maxBytes) {
    throw refusal(FileError::Reason::tooLarge, path);
  }
  char* const bytes = room(size + 1);
  std::size_t filled = 0;
  // For a 10-byte file up to 11 bytes are requested. An unchanged file gives 10 and then end of
  // file; one that grew fills all 11 and one that shrank gives fewer, and both fail the comparison
  // with `size` below.
  while (filled < size + 1) {
    const ssize_t got = ::read(fd, bytes + filled, size + 1 - filled);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw Files::failure(errno, "读取", path);
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  struct stat after;
  if (::fstat(fd, &after) != 0) {
    throw Files::failure(errno, "读取", path);
  }
  if (filled != size || !sameStamp(before, after)) {
    throw refusal(FileError::Reason::changed, path);
  }
  return size;
}

} // namespace

std::string readBounded(const fs::path& path, std::size_t maxBytes) {
  std::string bytes;
  // Sized twice: first to the announced size plus one for the read, then to the returned size,
  // which cuts the spare byte off.
  bytes.resize(readChecked(path, maxBytes, [&bytes](std::size_t room) {
    bytes.resize(room);
    return bytes.data();
  }));
  return bytes;
}

FileBytes readBoundedBytes(const fs::path& path, std::size_t maxBytes) {
  FileBytes bytes;
  bytes.size = readChecked(path, maxBytes, [&bytes](std::size_t room) {
    // Default-initialised: the read fills what counts.
    bytes.data.reset(new char[room]);
    return bytes.data.get();
  });
  return bytes;
}

void createFolders(const fs::path& path) {
  if (path.empty()) {
    return;
  }
  std::error_code error;
  fs::create_directories(path, error);
  if (error) {
    throw failure(error.value(), "创建文件夹", path);
  }
}

void createPrivateFolders(const fs::path& path) {
  if (path.empty()) {
    return;
  }
  // Nearly always the whole path is there already: one look answers that, where walking it
  // would try to make every folder from the root down.
  struct stat existing;
  // A folder that already exists is accepted with the permissions it has; only folders made below
  // are set to 0700.
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return;
  }
  fs::path folder;
  for (const fs::path& part : path.lexically_normal()) {
    folder /= part;
    // The root is not created, and a trailing slash yields an empty last part that names nothing
    // new.
    if (part.empty() || part == folder.root_path()) {
      continue;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
      const int error = errno;
      struct stat status;
      // An existing folder, or a link to one, is passed over untouched. Anything else of that name
      // is reported as ENOTDIR, because "already exists" would mislead.
      if (error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        continue;
      }
      throw failure(error == EEXIST ? ENOTDIR : error, "创建文件夹", folder);
    }
    // The umask may have taken bits away; the folder is the owner's alone, exactly.
    if (::chmod(folder.c_str(), 0700) != 0) {
      throw failure(errno, "创建文件夹", folder);
    }
  }
}

fs::path makeTemporaryFolder(const fs::path& parent) {
  const fs::path path = parent / temporaryName();
  if (::mkdir(path.c_str(), 0700) != 0) {
    throw Files::failure(errno, "创建", path);
  }
  // The umask may have taken bits away that the owner needs to work inside.
  if (::chmod(path.c_str(), 0700) != 0) {
    // Saved before rmdir can overwrite it; the folder is removed because the caller will not learn
    // its name.
    const int error = errno;
    ::rmdir(path.c_str());
    throw Files::failure(error, "创建", path);
  }
  return path;
}

namespace {

// A name `temporaryName()` makes, possibly with a suffix our writers or SQLite add to it.
bool isTemporaryName(std::string_view name) {
  constexpr std::string_view prefix = ".pelorin-";
  // 36 is the length of a UUID's text: 32 hex digits and 4 hyphens, at positions 8, 13, 18 and 23.
  // Lower-case digits are not accepted, so such names are left alone by the cleanup.
  if (!name.starts_with(prefix) || name.size() < prefix.size() + 36) {
    return false;
  }
  const std::string_view id = name.substr(prefix.size(), 36);
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (hyphen ? c != '-' : !digit) {
      return false;
    }
  }
  const std::string_view suffix = name.substr(prefix.size() + 36);
  return suffix.empty() || suffix == ".tmp" || suffix == "-journal" || suffix == "-wal" ||
         suffix == "-shm";
}

bool changedSince(const struct stat& status, std::time_t limit) {
  // Whole seconds; an item changed exactly at the limit still counts as recent and is kept.
  return status.st_mtim.tv_sec >= limit;
}

// The names of the regular files in the folder `name` inside `parent`, when it holds nothing
// else and neither it nor any of them changed since `limit`; nothing otherwise.
std::optional<std::vector<std::string>> staleFolderFiles(int parent, const char* name,
                                                         std::time_t limit) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
  // Once fdopendir succeeds the listing owns the descriptor and closedir closes it; only on
  // failure must it be closed by hand.
  if (listing == nullptr) {
    if (fd >= 0) {
      ::close(fd);
    }
    return std::nullopt;
  }
  std::vector<std::string> files;
  bool stale = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") {
      continue;
    }
    struct stat status {};
    // One subfolder, link, recent file or unreadable entry spares the whole folder. The folder's
    // own time is tested by removeStaleTemporaries before it gets here.
    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || changedSince(status, limit)) {
      stale = false;
      break;
    }
    files.emplace_back(entryName);
  }
  ::closedir(listing);
  return stale ? std::optional(std::move(files)) : std::nullopt;
}

void removeStaleFolder(int parent, const char* name, std::time_t limit) {
  // Everything is examined before the first deletion, so a folder still in use is not half
  // emptied. The final removal fails on a folder that is not empty, so a file added meanwhile
  // keeps it in place.
  const std::optional<std::vector<std::string>> files = staleFolderFiles(parent, name, limit);
  if (!files) {
    return;
  }
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  for (const std::string& file : *files) {
    ::unlinkat(fd, file.c_str(), 0);
  }
  ::close(fd);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

void removeStaleTemporaries(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
  // Cleanup is a courtesy before the real work: a folder that cannot be listed is skipped
  // silently, and failed deletions are not reported.
  if (listing == nullptr) {
    if (fd >= 0) {
      ::close(fd);
    }
    return;
  }
  const std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(staleAfter.count());
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryName(entry->d_name)) {
      continue;
    }
    struct stat status {};
    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        changedSince(status, limit)) {
      continue;
    }
    // The status describes the entry itself, not a link's target, so links and special files match
    // neither branch and stay.
    if (S_ISREG(status.st_mode)) {
      ::unlinkat(::dirfd(listing), entry->d_name, 0);
    } else if (S_ISDIR(status.st_mode)) {
      removeStaleFolder(::dirfd(listing), entry->d_name, limit);
    }
  }
  ::closedir(listing);
}

TemporaryItem::~TemporaryItem() {
  // An empty path means there is nothing to remove. Otherwise the item goes, a folder with its
  // contents, and a failure is ignored because this often runs while another error is on its way
  // to the caller.
  if (!path_.empty()) {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
}

} // namespace Files
} // namespace ostrel
