#include "ostrel/catalog/ReadAhead.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>

namespace ostrel {

namespace {

// A file control code of our own, far above SQLite's (which other VFSs answer with
// SQLITE_NOTFOUND); its argument points to an int, nonzero to turn read-ahead on.
constexpr int readAheadControl = 0x5EAD0001;

// One open file: the VFS's own part first, then the default VFS's file, which SQLite allocates
// right behind it (szOsFile covers both).
struct AheadFile {
  sqlite3_file base;
  sqlite3_file* inner;
  bool on;
  char* block;              // blockBytes long while on, else nullptr
  sqlite3_int64 blockStart; // file offset of block[0]
  sqlite3_int64 blockSize;  // bytes of the block that hold file data; 0 when it holds none
};

sqlite3_vfs* innerVfs() {
  return sqlite3_vfs_find(nullptr);
}

AheadFile& ahead(sqlite3_file* file) {
  return *reinterpret_cast<AheadFile*>(file);
}

sqlite3_file* inner(sqlite3_file* file) {
  return ahead(file).inner;
}

const sqlite3_io_methods& innerMethods(sqlite3_file* file) {
  return *inner(file)->pMethods;
}

void dropBlock(AheadFile& file) {
  file.blockSize = 0;
}

void turnOff(AheadFile& file) {
  std::free(file.block);
  file.block = nullptr;
  file.on = false;
  dropBlock(file);
}

// Reads the block that starts at `offset`, as much of it as the file holds. False when the
// request of `amount` bytes at `offset` cannot be served from it (it runs past the end of the
// file, or reading failed); the caller then reads as SQLite would have.
bool fill(AheadFile& file, sqlite3_int64 offset, int amount) {
  dropBlock(file);
  sqlite3_int64 size = 0;
  if (file.inner->pMethods->xFileSize(file.inner, &size) != SQLITE_OK) {
    return false;
  }
  const sqlite3_int64 available =
      std::min<sqlite3_int64>(ReadAheadScope::blockBytes, size - offset);
  if (available < amount) {
    return false;
  }
  if (file.inner->pMethods->xRead(file.inner, file.block, static_cast<int>(available), offset) !=
      SQLITE_OK) {
    return false;
  }
  file.blockStart = offset;
  file.blockSize = available;
  return true;
}

int aheadClose(sqlite3_file* file) {
  turnOff(ahead(file));
  return innerMethods(file).xClose(inner(file));
}

int aheadRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  AheadFile& self = ahead(file);
  if (self.on && amount <= ReadAheadScope::blockBytes) {
    const bool held = self.blockSize > 0 && offset >= self.blockStart &&
                      offset + amount <= self.blockStart + self.blockSize;
    if (held || fill(self, offset, amount)) {
      std::memcpy(buffer, self.block + (offset - self.blockStart),
                  static_cast<std::size_t>(amount));
      return SQLITE_OK;
    }
  }
  return innerMethods(file).xRead(inner(file), buffer, amount, offset);
}

int aheadWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  dropBlock(ahead(file));
  return innerMethods(file).xWrite(inner(file), buffer, amount, offset);
}

int aheadTruncate(sqlite3_file* file, sqlite3_int64 size) {
  dropBlock(ahead(file));
  return innerMethods(file).xTruncate(inner(file), size);
}

int aheadSync(sqlite3_file* file, int flags) {
  return innerMethods(file).xSync(inner(file), flags);
}

int aheadFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return innerMethods(file).xFileSize(inner(file), size);
}

int aheadLock(sqlite3_file* file, int level) {
  dropBlock(ahead(file));
  return innerMethods(file).xLock(inner(file), level);
}

int aheadUnlock(sqlite3_file* file, int level) {
  dropBlock(ahead(file));
  return innerMethods(file).xUnlock(inner(file), level);
}

int aheadCheckReservedLock(sqlite3_file* file, int* reserved) {
  return innerMethods(file).xCheckReservedLock(inner(file), reserved);
}

int aheadFileControl(sqlite3_file* file, int op, void* argument) {
  if (op != readAheadControl) {
    return innerMethods(file).xFileControl(inner(file), op, argument);
  }
  AheadFile& self = ahead(file);
  if (*static_cast<int*>(argument) == 0) {
    turnOff(self);
    return SQLITE_OK;
  }
  if (!self.block) {
    self.block = static_cast<char*>(std::malloc(ReadAheadScope::blockBytes));
  }
  // Without memory for the block, reads simply go on one page at a time.
  self.on = self.block != nullptr;
  dropBlock(self);
  return SQLITE_OK;
}

int aheadSectorSize(sqlite3_file* file) {
  return innerMethods(file).xSectorSize(inner(file));
}

int aheadDeviceCharacteristics(sqlite3_file* file) {
  return innerMethods(file).xDeviceCharacteristics(inner(file));
}

int aheadShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  return innerMethods(file).xShmMap(inner(file), region, size, extend, memory);
}

int aheadShmLock(sqlite3_file* file, int offset, int count, int flags) {
  return innerMethods(file).xShmLock(inner(file), offset, count, flags);
}

void aheadShmBarrier(sqlite3_file* file) {
  innerMethods(file).xShmBarrier(inner(file));
}

int aheadShmUnmap(sqlite3_file* file, int deleteFlag) {
  return innerMethods(file).xShmUnmap(inner(file), deleteFlag);
}

int aheadFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
  return innerMethods(file).xFetch(inner(file), offset, amount, pages);
}

int aheadUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
  return innerMethods(file).xUnfetch(inner(file), offset, pages);
}

// The methods of a file, offering exactly the version the default VFS's file offers.
constexpr sqlite3_io_methods methodsOfVersion(int version) {
  return {version,
          aheadClose,
          aheadRead,
          aheadWrite,
          aheadTruncate,
          aheadSync,
          aheadFileSize,
          aheadLock,
          aheadUnlock,
          aheadCheckReservedLock,
          aheadFileControl,
          aheadSectorSize,
          aheadDeviceCharacteristics,
          version >= 2 ? aheadShmMap : nullptr,
          version >= 2 ? aheadShmLock : nullptr,
          version >= 2 ? aheadShmBarrier : nullptr,
          version >= 2 ? aheadShmUnmap : nullptr,
          version >= 3 ? aheadFetch : nullptr,
          version >= 3 ? aheadUnfetch : nullptr};
}

constexpr sqlite3_io_methods methods[] = {methodsOfVersion(1), methodsOfVersion(2),
                                          methodsOfVersion(3)};

int aheadOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  AheadFile& self = ahead(file);
  self.base.pMethods = nullptr;
  self.inner = reinterpret_cast<sqlite3_file*>(&self + 1);
  self.on = false;
  self.block = nullptr;
  self.blockStart = 0;
  self.blockSize = 0;
  sqlite3_vfs* vfs = innerVfs();
  const int result = vfs->xOpen(vfs, name, self.inner, flags, outFlags);
  // The default VFS sets its methods exactly when there is a file to close.
  if (self.inner->pMethods) {
    const int version = std::clamp(self.inner->pMethods->iVersion, 1, 3);
    self.base.pMethods = &methods[version - 1];
  }
  return result;
}

} // namespace

const char* ReadAheadScope::vfsName() {
  static const char* const name = [] {
    static sqlite3_vfs vfs = *innerVfs();
    vfs.szOsFile = static_cast<int>(sizeof(AheadFile)) + innerVfs()->szOsFile;
    vfs.pNext = nullptr;
    vfs.zName = "ostrel-read-ahead";
    vfs.pAppData = innerVfs()->pAppData;
    vfs.xOpen = aheadOpen;
    sqlite3_vfs_register(&vfs, 0);
    return vfs.zName;
  }();
  return name;
}

ReadAheadScope::ReadAheadScope(sqlite3* connection) : connection_(connection) {
  int on = 1;
  sqlite3_file_control(connection_, "main", readAheadControl, &on);
}

ReadAheadScope::~ReadAheadScope() {
  int off = 0;
  sqlite3_file_control(connection_, "main", readAheadControl, &off);
}

} // namespace ostrel
