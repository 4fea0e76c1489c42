#pragma once

// Reading a database file ahead in large blocks during a long sequential scan.
//
// SQLite reads a database one page (4 KB) at a time, each with its own system call; a scan over a
// whole catalog makes tens of thousands of them, and on a virtual machine each costs several
// microseconds of system time, a large share of the whole load. The catalog's connections are
// opened through a thin SQLite VFS over the system's default one (`vfsName`) that passes every
// call through, except that while a `ReadAheadScope` lives on a connection, reads of its main
// database file are served from one block of 256 KB read at once.
//
// The block only lives inside the scan. It is dropped whenever the connection takes or gives up
// a lock on the file and whenever it writes or truncates the file, so it never outlives the read
// transaction that read it: while that transaction runs no other connection can change the pages
// it reads from the file (a rollback journal keeps writers out; a write-ahead log keeps changed
// pages in the log, which SQLite reads first, and never copies them back under a reader).

struct sqlite3;

namespace ostrel {

class ReadAheadScope {
public:
  // Turns read-ahead on for the main database file of `connection`, which must have been opened
  // through `vfsName()`; on any other connection nothing changes.
  explicit ReadAheadScope(sqlite3* connection);
  ~ReadAheadScope();
  ReadAheadScope(const ReadAheadScope&) = delete;
  ReadAheadScope& operator=(const ReadAheadScope&) = delete;

  // The name of the VFS to open connections through; registered on first use.
  static const char* vfsName();

  // The size of one read-ahead block.
  static constexpr int blockBytes = 256 * 1024;

private:
  sqlite3* connection_;
};

} // namespace ostrel
