#pragma once

// The one file-writing module. Everything the program writes next to the user's files, and
// every foreign file it reads whole, goes through these few POSIX operations, so that the rules
// that keep photographers' files safe live in one place:
// - new items start under a hidden temporary name (".pelorin-" and a new UUID) in the folder
//   where they will end up, and reach their final name with one rename;
// - a rename to a user-visible name never replaces anything (`renameExclusive`), except the
//   deliberate replacement of our own files (`writeAtomically`);
// - data is flushed to the disk before the rename, and the folder after it;
// - a foreign file is read only when it is a regular file, not a link, not larger than the
//   caller allows, and unchanged from the first byte to the last (`readBounded`).
// Failures throw `FileError`, which keeps errno and a reason so that callers can give their own
// message for the cases they tell apart ("the target exists") and show `what()` for the rest.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace ostrel {

// A failed or refused file operation. `code()` is the errno of the failing call (for refusals a
// representative one: ELOOP, EINVAL, EFBIG, EAGAIN); `reason()` tells refusals apart. `what()` is
// a Chinese sentence naming the item and the cause.
class FileError : public std::system_error {
public:
  enum class Reason {
    system,         // a system call failed; see code()
    symbolicLink,   // the path names a symbolic link
    notRegularFile, // a folder, device, pipe or socket where a regular file was needed
    tooLarge,       // larger than the caller's limit
    changed,        // the file changed while it was being read
  };

  FileError(int error, std::string message, Reason reason = Reason::system);

  Reason reason() const { return reason_; }
  int error() const { return code().value(); }
  // The failure was EEXIST: something already has the target name.
  bool targetExists() const { return reason_ == Reason::system && error() == EEXIST; }
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
  Reason reason_;
};

// An owned file descriptor with the path it was opened with (for error messages); closed when
// the value goes away.
class FileDescriptor {
public:
  FileDescriptor() = default;
  FileDescriptor(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports a failing close, which on some file systems is the first sign of a
  // lost write. The destructor closes without reporting.
  void close();

private:
  int fd_ = -1;
  std::filesystem::path path_;
};

namespace Files {

// ".pelorin-" followed by a new random UUID in upper case: hidden, and never the name of
// anything the user made.
std::string temporaryName();

// A failure as users read it: "无法" + `action` + the quoted `item` + "：" + the cause, the causes
// users meet (no space, no permission, a read-only disk …) in Chinese. Writers that work on a
// hidden temporary item report its failures with this, naming the file the user chose.
FileError failure(int error, std::string_view action, const std::filesystem::path& item);

// Creates a new regular file open for reading and writing; fails with EEXIST when anything,
// even a dangling symbolic link, has the name. `mode` is filtered by the umask as usual.
FileDescriptor createExclusive(const std::filesystem::path& path, mode_t mode);

// Writes all of `bytes` at the file's position, retrying short writes and interruptions.
void writeAll(const FileDescriptor& file, std::string_view bytes);
void writeAll(const FileDescriptor& file, std::span<const std::string_view> pieces);

// How hard a write works to survive a power loss: `flushed` to the disk before and after the
// rename, or `cached`, left to the kernel, for files whose loss costs only their remaking (a
// cache file torn by a crash must then be read as missing).
enum class Durability { flushed, cached };

// Replaces (or creates) `path` with `bytes` so that readers see either the old file or the new
// one, never a part: a temporary file in the same folder is written, flushed (unless cached),
// renamed over the target, and the folder flushed (unless cached). On failure the temporary file
// is removed and the old file is untouched. Meant for our own files (preferences, queues,
// caches), not for the user's.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644,
                     Durability durability = Durability::flushed);
// The same for a text given as consecutive pieces, written without joining them first.
void writeAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                     mode_t mode = 0644, Durability durability = Durability::flushed);

// Moves `from` to `to` and never replaces an existing item: renameat2 with RENAME_NOREPLACE.
// File systems that do not know that flag (EINVAL, ENOSYS, ENOTSUP) get `linkThenUnlink` for
// files. Folders cannot be hard-linked, and checking for the target before a plain rename would
// race with whoever creates it, so a folder on such a file system is refused with the rename's
// error. The item is flushed before the move and both folders after it.
void renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// The fallback of `renameExclusive` for files: link() refuses an existing target with EEXIST;
// then the old name is unlinked (and when that fails, the new link is undone before throwing);
// then both folders are flushed.
void linkThenUnlink(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a file's data and metadata to stable storage.
void syncFile(const FileDescriptor& file);
void syncFile(const std::filesystem::path& path);

// Flushes a folder, so that names created, renamed or removed in it survive a power loss.
// File systems that cannot flush a folder (EINVAL, ENOTSUP: some network and FUSE mounts) have
// nothing more to offer, so that answer counts as done.
void syncFolder(const std::filesystem::path& path);

// Flushes the file's data, then advises the kernel to drop its cached pages, so that reading
// the file again (to verify a copy) reads the disk rather than memory. Returns whether the
// advice was taken; the kernel may still keep pages it is using.
bool dropCachedPages(const FileDescriptor& file);

// Reads a whole file that came from outside (a sidecar, a foreign catalog, a backup). Refuses a
// symbolic link as the last component, anything but a regular file, and a file larger than
// `maxBytes`; refuses with `changed` when size or modification time differ between the start
// and the end of the read, or the file holds more or fewer bytes than it said. Opening never
// blocks, even on a pipe.
std::string readBounded(const std::filesystem::path& path, std::size_t maxBytes);

// A file's bytes in memory that was not cleared before they were read into it.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;

  std::string_view view() const { return {data.get(), size}; }
};

// `readBounded` for large files read once, whose bytes need not become a string: it skips the
// pass that clears a string's memory before the read fills it.
FileBytes readBoundedBytes(const std::filesystem::path& path, std::size_t maxBytes);

// Creates `path` and every missing folder above it; a folder that exists already, or an empty
// path (the current folder), is no error.
void createFolders(const std::filesystem::path& path);

// Creates `path` and every missing folder above it, one at a time, each made and then set to
// exactly 0700 (owner only, whatever the umask), for folders that hold private records. Folders
// that exist already keep their permissions; one made meanwhile by someone else counts as
// existing.
void createPrivateFolders(const std::filesystem::path& path);

// Creates a new folder named `temporaryName()` directly inside `parent` (which must exist; no
// folders are created on the way) with permissions exactly 0700, whatever the umask.
std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent);

// Items of `temporaryName()` left in a folder for longer than this are taken to be leftovers of
// a process that was killed while it wrote: no writer of ours works on one item for an hour.
constexpr std::chrono::seconds staleAfter{3600};

// Removes the leftovers of killed writers from `folder`: items named by `temporaryName()` (alone,
// or followed by ".tmp" or by one of SQLite's "-journal", "-wal", "-shm") that are regular files,
// or folders holding only regular files, and that have not been modified for `staleAfter` (for a
// folder: neither it nor any of its files). Links are never followed and nothing else is
// touched. Failures are ignored: the cleanup only ever helps, and a leftover costs little.
// Called by each writer on the folder it is about to write into, and on the catalog's folder
// when the catalog opens.
void removeStaleTemporaries(const std::filesystem::path& folder);

// Removes a temporary file or folder, with everything in it, when the value goes away, unless
// `keep()` was called (after the item was moved to its final name). Removal failures are ignored:
// a hidden leftover costs little, and the operation's own outcome is what the caller reports.
class TemporaryItem {
public:
  explicit TemporaryItem(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryItem();
  TemporaryItem(const TemporaryItem&) = delete;
  TemporaryItem& operator=(const TemporaryItem&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void keep() { path_.clear(); }

private:
  std::filesystem::path path_;
};

} // namespace Files
} // namespace ostrel
