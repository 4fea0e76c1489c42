#pragma once

// Everything the stand-in keeps, in one data folder: the SQLite database "standin.sqlite" and
// the blobs beside it. Requests arrive on many threads; the Store serialises them on its one
// connection. Writes run in BEGIN IMMEDIATE transactions, so a write never fails half-way
// through a read it depended on.

#include "standin/base/Blobs.hpp"
#include "standin/base/Clock.hpp"
#include "standin/base/Database.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace standin {

class Store {
public:
  // Opens (making it, owner-only, when missing) the data folder and migrates the database.
  Store(const std::filesystem::path& folder, Clock clock);

  Millis now() const { return clock_(); }
  const std::filesystem::path& folder() const { return folder_; }

  // Runs `work(Database&)` in one write transaction.
  template <typename Work> auto write(Work&& work) {
    std::lock_guard lock(mutex_);
    return database_.immediate([&] { return work(database_); });
  }
  // Runs `work(Database&)` alone on the connection, without a transaction of its own.
  template <typename Work> auto read(Work&& work) {
    std::lock_guard lock(mutex_);
    return work(database_);
  }

  BlobStore& blobs() { return blobs_; }

  // A random secret of this data folder, made on first use and kept in the database.
  std::string secret(std::string_view name);

private:
  std::filesystem::path folder_;
  Clock clock_;
  std::mutex mutex_;
  Database database_;
  BlobStore blobs_;
};

} // namespace standin
