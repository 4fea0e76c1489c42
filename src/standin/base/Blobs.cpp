/*
 * Stores byte strings as files named by their digest, so the name alone tells whether some content
 * is already there. put hashes the bytes, returns early when the file exists, and otherwise writes
 * a temporary, flushes it, renames it and flushes the folder. read opens the file by digest and
 * collects up to the limit. Both find the file through pathOf. The constructor deletes each
 * temporary it finds, so it must not run while another store is writing to the same folder.
 */
#include "standin/base/Blobs.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// The dot and dash are not hexadecimal digits, so a temporary can't be taken for a blob.
constexpr std::string_view temporaryPrefix = ".part-";

[[noreturn]] void failWith(const std::string& what) {
  throw StandinError(what + ": " + std::strerror(errno));
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      failWith("cannot write " + path);
    }
    // write may take fewer bytes than offered; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: a folder that can't be opened is passed over, since the blob is already in place.
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool isDigest(std::string_view text) {
  if (text.size() != 64) {
    return false;
  }
  for (const char c : text) {
    // Upper case is refused because files are named in lower case. The check also keeps "/" and
    // "." out of the path that pathOf builds.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

} // namespace

BlobStore::BlobStore(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) {
    throw StandinError("cannot make " + folder_.string() + ": " + error.message());
  }
  for (const auto& fan : std::filesystem::directory_iterator(folder_)) {
    if (!fan.is_directory()) {
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(fan.path())) {
      if (entry.path().filename().string().starts_with(temporaryPrefix)) {
        // The error is dropped, so a temporary that can't be removed does not stop the start.
        std::filesystem::remove(entry.path(), error);
      }
    }
  }
}

std::optional<std::filesystem::path> BlobStore::pathOf(std::string_view digest) const {
  if (!isDigest(digest)) {
    return std::nullopt;
  }
  // A digest beginning "ab12" lies in the folder "ab" under its full name.
  return folder_ / std::string(digest.substr(0, 2)) / std::string(digest);
}

std::string BlobStore::put(std::string_view bytes) {
  const std::string digest = hex(sha256(bytes));
  const auto target = *pathOf(digest);
  if (std::filesystem::exists(target)) {
    return digest;
  }
  const auto fan = target.parent_path();
  std::filesystem::create_directories(fan);
  // Made in the target's own folder because a rename is atomic only within one file system. The
  // random part keeps two writers of the same content apart.
  const auto temporary = fan / (std::string(temporaryPrefix) + hex(randomBytes(8)));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    failWith("cannot create " + temporary.string());
  }
  try {
    writeAll(fd, bytes, temporary.string());
    // Must come before the rename: otherwise a crash could leave the final name on incomplete
    // content, and later calls of put would return early and never repair it.
    if (::fsync(fd) != 0) {
      failWith("cannot flush " + temporary.string());
    }
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  ::close(fd);
  // Equal names mean equal content, so replacing a blob that appeared meanwhile loses nothing.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    failWith("cannot store " + target.string());
  }
  // Flushes the folder so that the new name, not just the content, survives a crash.
  syncFolder(fan);
  return digest;
}

std::optional<std::string> BlobStore::read(std::string_view digest, std::size_t limit) const {
  const auto path = pathOf(digest);
  if (!path) {
    return std::nullopt;
  }
  // One read of the known size: every picture the image hosts serve comes through here, and a
  // character-by-character read cost a third of a millisecond for a list picture.
  const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  std::string bytes;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && status.st_size > 0) {
    // Only a first guess at the size; the loop below copes with a file that turns out longer or
    // shorter.
    bytes.resize(std::min(static_cast<std::size_t>(status.st_size), limit));
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled >= limit) {
        ::close(descriptor);
        return bytes;
      }
      // A full buffer does not prove the end of the file, so it grows for one more read. A
      // 10000-byte file gets 20000 bytes, the next read returns 0, and the text is cut back to
      // 10000. The 4096 gives an empty buffer room to start.
      bytes.resize(std::min(std::max<std::size_t>(bytes.size() * 2, 4096), limit));
    }
    const ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      ::close(descriptor);
      // An error discards what was read so far; a return of 0 is the end of the file.
      if (got < 0) {
        return std::nullopt;
      }
      bytes.resize(filled);
      return bytes;
    }
    filled += static_cast<std::size_t>(got);
  }
}

} // namespace standin
