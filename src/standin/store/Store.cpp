/*
 * Prepares the data folder, opens the database and blobs in it, and brings the schema up to date
 * before the store can be used.
 */
#include "standin/store/Store.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Error.hpp"
#include "standin/store/Schema.hpp"

#include <sys/stat.h>

namespace standin {

namespace {

std::filesystem::path prepareFolder(const std::filesystem::path& folder) {
  if (folder.empty()) {
    throw StandinError("no data folder given");
  }
  std::error_code error;
  // True only when a folder was really created, so one that already existed keeps its permissions.
  if (std::filesystem::create_directories(folder, error)) {
    ::chmod(folder.c_str(), 0700);
  }
  if (error || !std::filesystem::is_directory(folder)) {
    throw StandinError("cannot use the data folder " + folder.string() +
                       (error ? ": " + error.message() : ""));
  }
  return folder;
}

} // namespace

// The database and blob paths are built from folder_, so it must stay declared before them.
Store::Store(const std::filesystem::path& folder, Clock clock)
    : folder_(prepareFolder(folder)), clock_(std::move(clock)),
      database_(folder_ / "standin.sqlite"), blobs_(folder_ / "blobs") {
  migrate(database_);
}

// Lookup and insert share one write transaction, so concurrent first callers all get the same
// bytes.
std::string Store::secret(std::string_view name) {
  return write([&](Database& database) {
    std::string value;
    database.run("SELECT value FROM settings WHERE name = ?", {name},
                 [&](const SqlRow& row) { value = row.blob(0); });
    if (value.empty()) {
      value = randomBytes(32);
      database.run("INSERT INTO settings(name, value) VALUES(?, ?)", {name, Blob{value}});
    }
    return value;
  });
}

} // namespace standin
