#include "standin/base/Blobs.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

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
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        std::filesystem::remove(entry.path(), error);
      }
    }
  }
}

std::optional<std::filesystem::path> BlobStore::pathOf(std::string_view digest) const {
  if (!isDigest(digest)) {
    return std::nullopt;
  }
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
  const auto temporary = fan / (std::string(temporaryPrefix) + hex(randomBytes(8)));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    failWith("cannot create " + temporary.string());
  }
  try {
    writeAll(fd, bytes, temporary.string());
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
  syncFolder(fan);
  return digest;
}

std::optional<std::string> BlobStore::read(std::string_view digest) const {
  const auto path = pathOf(digest);
  if (!path) {
    return std::nullopt;
  }
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace standin
