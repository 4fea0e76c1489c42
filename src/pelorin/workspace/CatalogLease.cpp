#include "pelorin/workspace/CatalogLease.hpp"

#include "ostrel/base/Error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace pelorin {

CatalogLease::CatalogLease(const std::filesystem::path& database) {
  ostrel::Files::createFolders(database.parent_path());
  const std::filesystem::path lock = lockFile(database);
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw ostrel::OstrelError("无法锁定图库，请检查目录权限");
  }
  ostrel::FileDescriptor file(fd, lock);
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Only a lock held elsewhere is "in use"; a file system that cannot lock at all is a
    // problem of the catalog's folder.
    if (errno == EWOULDBLOCK) {
      throw ostrel::OstrelError("图库正在使用，请先关闭另一个 Pelorin 窗口");
    }
    throw ostrel::OstrelError("无法锁定图库，请检查目录权限");
  }
  file_ = std::move(file);
}

std::filesystem::path CatalogLease::lockFile(const std::filesystem::path& database) {
  std::filesystem::path lock = database;
  lock += ".lock";
  return lock;
}

} // namespace pelorin
