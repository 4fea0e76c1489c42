#pragma once

// The exclusive right to use one catalog: while a lease exists, this process holds an exclusive
// advisory lock (flock) on the lock file beside the catalog, so a second running copy of the
// application that opens the same catalog is refused instead of writing into it too.
//
// The lock file is the catalog file's name with ".lock" appended ("Library.sqlite.lock"), made
// with permissions 0600. It only carries the lock: it is never written, read or deleted. The lock
// belongs to the open descriptor, so it ends with the lease, or with the process however it
// ends; a lock file left behind by a crash never blocks the next start.
//
// A lease excludes other processes, not other threads; the catalog writer takes it on its own
// thread and keeps it for its whole life.

#include "ostrel/base/Files.hpp"

#include <filesystem>

namespace pelorin {

class CatalogLease {
public:
  // Creates the catalog's folder when missing (a failure is the file system's error), opens the
  // lock file and takes the lock. Throws OstrelError "无法锁定图库，请检查目录权限" when the
  // lock file cannot be opened or created, and "图库正在使用，请先关闭另一个 Pelorin 窗口"
  // when another holder has the lock. Nothing stays open after a failure.
  explicit CatalogLease(const std::filesystem::path& database);
  CatalogLease(const CatalogLease&) = delete;
  CatalogLease& operator=(const CatalogLease&) = delete;

  // The descriptor that holds the lock; closing it (with the lease) releases the lock.
  int fd() const { return file_.get(); }

  // The lock file of a catalog file.
  static std::filesystem::path lockFile(const std::filesystem::path& database);

private:
  ostrel::FileDescriptor file_;
};

} // namespace pelorin
