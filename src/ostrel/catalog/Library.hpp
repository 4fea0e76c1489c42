#pragma once

// The catalog store: one SQLite file holding every catalogued photo as one row of the table
// "photos" (id, path, and the whole Photo record as JSON). It creates and checks the file, loads
// every record in catalog (rowid) order, saves, merges and removes records, each change in one
// "BEGIN IMMEDIATE" transaction that is rolled back as a whole when any part fails. Every record
// is validated when it is written and again when it is read. The catalog writer is the only
// owner; a Library is not safe for concurrent use.
//
// Backup, verification and restore are operations of the same class (CatalogBackup.cpp); they
// reuse the schema check, the record decoding and the validation below on backup files, which
// are read only through read-only immutable connections.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/catalog/Database.hpp"
#include "ostrel/model/Models.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ostrel {

// One record of a backup as it is restored: the id text, the path and the JSON text exactly as
// stored in the backup.
struct BackupRow {
  std::string id;
  std::string path;
  std::string json;
};

class Library {
public:
  // Opens the catalog at `url`, creating it and its folder when the file does not exist, and
  // checks its format. A new catalog is built under a hidden temporary name and appears at `url`
  // only when complete, so a failed or killed creation leaves nothing there; when another process
  // completes the same catalog first, this one opens it.
  explicit Library(std::filesystem::path url);
  // The same, with `beforeSchema` run after a new catalog's temporary file exists and before its
  // table is written. Tests use it to stop or fail the creation half-way.
  Library(std::filesystem::path url, const std::function<void()>& beforeSchema);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::filesystem::path& url() const { return url_; }

  // Every record in catalog order. The first bad row fails the whole read.
  std::vector<Photo> all();
  // The first `count` records in catalog order, or with `fromEnd` the last `count` (still in
  // catalog order): what the first screen of a large catalog shows while all() reads the rest.
  // Each record is decoded and validated as all() does it; a bad or repeated record in them
  // fails the read (LibraryEnds.cpp).
  std::vector<Photo> end(std::size_t count, bool fromEnd);
  // Inserts new records and replaces existing ones by id, all in one transaction.
  void save(const std::vector<Photo>& photos);
  // Merges imported records into the records with the same path (Photo::supplement) or inserts
  // them; records that would not change are not written.
  void merge(const std::vector<Photo>& photos);
  // Deletes the records with these ids; unknown ids are no error.
  void removeReferences(const std::unordered_set<Uuid>& ids);

  // Writes a compacted, verified copy of the catalog to `target`, which must not exist. Returns
  // the number of photos in the copy.
  std::int64_t backup(const std::filesystem::path& target);
  // Reads a backup from end to end without changing it; returns the number of photos.
  static std::int64_t verifyBackup(const std::filesystem::path& file);
  // Replaces every record of the catalog with those of `backupFile`, after writing a backup of
  // the current catalog to `preserving` (which must not exist). Returns the number restored.
  std::int64_t restore(const std::filesystem::path& backupFile,
                       const std::filesystem::path& preserving);

  // The pieces below are shared by the store and the backup operations.

  // Refuses a URL that is not a plain local file name (see CatalogBackup.cpp).
  static void requireLocalFile(const std::filesystem::path& file);
  // Reads a whole backup, handing each row to `visit`; returns the number of rows. The file
  // must not change while it is read.
  static std::int64_t readBackup(const std::filesystem::path& file,
                                 const std::function<void(BackupRow&&)>& visit);
  // Checks an open database against the catalog format.
  static void checkSchema(Database& db);
  // Refuses a database file that has SQLite side files ("-wal", "-shm", "-journal") next to it.
  // When whether one is there cannot be told (a name too long, a folder that cannot be searched),
  // throws that failure as a FileError naming `file`.
  static void checkSidecars(const std::filesystem::path& file);
  // Reads every record of `db` in catalog order, decodes and validates it, and refuses a
  // repeated id; the first bad row in that order fails the whole read. Appends the records to
  // `photos` and the stored texts to `rows`, each when given. Returns the number of records.
  static std::size_t readPhotos(Database& db, std::vector<Photo>* photos,
                                std::vector<BackupRow>* rows);
  // Decodes and validates one stored row; an absent text is a NULL column.
  static Photo decode(std::optional<std::string_view> id, std::optional<std::string_view> path,
                      std::optional<std::string_view> data);
  static Photo decode(const Row& row);
  // The same, into `photo`, whose fields are all replaced; on failure it holds a partial record.
  static void decode(std::optional<std::string_view> id, std::optional<std::string_view> path,
                     std::optional<std::string_view> data, Photo& photo);
  // The same with the record text already parsed.
  static void decode(std::optional<std::string_view> id, std::optional<std::string_view> path,
                     const JsonDocument& data, Photo& photo);
  // The invariants of every stored record.
  static void validate(const Photo& photo);
  // Decodes and checks a record text in the form the catalog writes it, straight from the text
  // (JsonCursor.hpp); false, deciding nothing, when the text is in another form and must be
  // parsed as a document.
  static bool decodeWritten(std::optional<std::string_view> id,
                            std::optional<std::string_view> path, std::string_view data,
                            Photo& photo);
  // Checks a decoded record against its index columns, and validates it.
  static void check(std::optional<std::string_view> id, std::optional<std::string_view> path,
                    const Photo& photo);

private:
  struct Statements;

  void open(const std::function<void()>& beforeSchema);
  void create(const std::function<void()>& beforeSchema);
  void write(const Photo& photo, bool inserting);
  void transaction(const std::function<void()>& body);
  Statements& statements();
  // The kept "INSERT OR ABORT" statement of write(), for rows stored exactly as given.
  Statement& insertStatement();

  std::unique_ptr<Database> db_;
  std::filesystem::path url_;
  // Prepared once and kept between calls; declared after db_ so they go away before it.
  std::unique_ptr<Statements> statements_;
};

} // namespace ostrel
