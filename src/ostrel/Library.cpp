/*
 * Stores photo records in a SQLite catalog with one table, where each row holds the whole record
 * as JSON and repeats its id and path as columns for lookup and uniqueness. Opening either creates
 * the catalog or verifies its version and structure before anything is read. Reading checks each
 * row against its JSON and stops at the first bad one instead of skipping it. Changes run inside a
 * transaction, so a batch is stored completely or not at all.
 */
#include "ostrel/Library.hpp"

#include "ostrel/Error.hpp"
#include "ostrel/Json.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace ostrel {

namespace {

constexpr std::string_view createTable =
    "CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, data TEXT NOT NULL)";
constexpr std::string_view selectAll = "SELECT id,path,data FROM photos ORDER BY rowid";
constexpr std::string_view selectByPath = "SELECT id,path,data FROM photos WHERE path=?";
constexpr std::string_view insertRecord =
    "INSERT OR ABORT INTO photos (id,path,data) VALUES (?,?,?)";
// Resolves a clash on the id alone; a path already held by another id still aborts the statement.
// The update keeps the row's rowid, so an edited photo stays at its place in selectAll's order.
constexpr std::string_view replaceClause =
    " ON CONFLICT(id) DO UPDATE SET path=excluded.path,data=excluded.data";
constexpr std::string_view deleteRecord = "DELETE FROM photos WHERE id=?";

// SQLite's own objects are left out. Extra indexes are not listed either, so they do not make a
// catalog unrecognised.
constexpr std::string_view schemaObjects =
    "SELECT type,name,rootpage FROM sqlite_schema\n"
    "WHERE type IN ('table','view','trigger') AND name NOT GLOB 'sqlite_*'";
// Finds a full (not partial) unique index over path alone. An index over path and another column
// would not stop duplicate paths, so it does not count.
constexpr std::string_view uniquePathIndex =
    "SELECT 1 FROM pragma_index_list('photos') idx JOIN pragma_index_info(idx.name) col\n"
    "WHERE idx.\"unique\" = 1 AND idx.partial = 0\n"
    "GROUP BY idx.name HAVING COUNT(*) = 1 AND MIN(col.name) = 'path'";

bool containsZeroByte(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

void refuseStructure() {
  throw OstrelError("图库结构无法识别");
}

// Requires that the one table is "photos" and that there are no views or triggers. A root page of
// 0 marks a virtual table, which would pass the type and name tests.
void checkObjects(Database& db) {
  bool any = false;
  db.rows(schemaObjects, {}, [&](const Row& row) {
    const std::string* rootPage = row.find("rootpage");
    if (row.text("type") != "table" || row.text("name") != "photos" ||
        (rootPage && *rootPage == "0")) {
      refuseStructure();
    }
    any = true;
  });
  if (!any) {
    refuseStructure();
  }
}

// Checks each column and returns the names, which checkSchema compares with the expected set.
// table_xinfo is used because it also lists hidden and generated columns, which table_info leaves
// out.
std::set<std::string> checkColumns(Database& db) {
  std::set<std::string> names;
  db.rows("PRAGMA table_xinfo('photos')", {}, [&](const Row& row) {
    const std::string_view name = row.text("name");
    if (row.text("hidden") != "0" || row.text("type") != "TEXT") {
      refuseStructure();
    }
    // The id must be the primary key but need not be NOT NULL, as SQLite does not report that for
    // a TEXT PRIMARY KEY. Every other column must be NOT NULL and outside the key.
    const bool keyColumn =
        name == "id" ? row.text("pk") == "1" : row.text("notnull") == "1" && row.text("pk") == "0";
    if (!keyColumn) {
      refuseStructure();
    }
    names.emplace(name);
  });
  return names;
}

void removeIgnoringErrors(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

} // namespace

// The statements the store runs for every record, prepared on first use.
struct Library::Statements {
  explicit Statements(Database& db)
      : begin(db.prepare("BEGIN IMMEDIATE")), commit(db.prepare("COMMIT")),
        rollback(db.prepare("ROLLBACK")), insert(db.prepare(insertRecord)),
        replace(db.prepare(std::string(insertRecord) + std::string(replaceClause))),
        findByPath(db.prepare(selectByPath)), remove(db.prepare(deleteRecord)) {}

  Statement begin;
  Statement commit;
  Statement rollback;
  Statement insert;
  Statement replace;
  Statement findByPath;
  Statement remove;
};

Library::Library(std::filesystem::path url) : Library(std::move(url), {}) {}

// `beforeSchema` is called just when a new catalog is made, after the file is opened and before
// its table exists.
Library::Library(std::filesystem::path url, const std::function<void()>& beforeSchema)
    : url_(std::move(url)) {
  open(beforeSchema);
}

Library::~Library() = default;

void Library::open(const std::function<void()>& beforeSchema) {
  const std::filesystem::path folder = url_.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder);
  }
  std::error_code error;
  // A failed check counts as "exists". This matters because create deletes the file when it fails,
  // so it must not run on a path whose state is unknown.
  const bool existed = std::filesystem::exists(url_, error) || error;
  if (!existed) {
    // SQLite could take a journal left beside the path as belonging to the new database, so one is
    // refused before the file is made.
    checkSidecars(url_);
    create(beforeSchema);
    return;
  }
  db_ = std::make_unique<Database>(url_, false);
  try {
    checkSchema(*db_);
  } catch (...) {
    db_.reset();
    throw;
  }
}

// Makes a new catalog. The file exists from the moment SQLite opens it, so any failure after
// that removes it (and a journal SQLite may have left) before passing the error on: a half-made
// catalog would otherwise be refused on every later start.
void Library::create(const std::function<void()>& beforeSchema) {
  db_ = std::make_unique<Database>(url_, false);
  try {
    if (beforeSchema) {
      beforeSchema();
    }
    // The table and the version number are committed together, so no file can claim version 1
    // without its table.
    db_->execute("BEGIN IMMEDIATE");
    try {
      db_->execute(createTable);
      db_->execute("PRAGMA user_version = 1");
      db_->execute("COMMIT");
    } catch (...) {
      try {
        db_->execute("ROLLBACK");
      } catch (const OstrelError&) {
        // The first error is the one to report; a failed rollback changes nothing more.
      }
      throw;
    }
    // Puts the new catalog through the same checks as an existing one, so a change to createTable
    // that checkSchema does not accept shows up at once.
    checkSchema(*db_);
  } catch (...) {
    // The database object goes first, so that the files are not removed under it.
    db_.reset();
    removeIgnoringErrors(url_.string() + "-journal");
    removeIgnoringErrors(url_);
    throw;
  }
}

void Library::checkSidecars(const std::filesystem::path& file) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    struct stat status {};
    const std::string side = file.string() + suffix;
    // Only a definite "no such file" lets the loop go on; other errors count as a file being
    // there. lstat does not follow links, so a dangling link is refused as well.
    if (::lstat(side.c_str(), &status) != 0 && errno == ENOENT) {
      continue;
    }
    throw OstrelError("检测到图库日志，请选择独立的备份文件");
  }
}

// Tests the version before the structure, so that a catalog with another version number gets its
// own message instead of a structure error. SQLite reports 0 when the number was never set, as in
// an empty file.
void Library::checkSchema(Database& db) {
  std::string version;
  db.rows("PRAGMA user_version", {},
          [&](const Row& row) { version = std::string(row.text("user_version")); });
  if (version == "0") {
    throw OstrelError("图库为空或格式无法识别");
  }
  if (version != "1") {
    throw OstrelError("请更新 Pelorin 后再打开此图库");
  }
  checkObjects(db);
  const std::set<std::string> columns = checkColumns(db);
  bool pathIndexed = false;
  db.rows(uniquePathIndex, {}, [&](const Row&) { pathIndexed = true; });
  if (columns != std::set<std::string>{"id", "path", "data"} || !pathIndexed) {
    refuseStructure();
  }
}

// Applied both when a record is written and when one is decoded. The recipe version comes first
// because it has its own message.
void Library::validate(const Photo& photo) {
  if (photo.recipe.version != 1) {
    throw OstrelError("编辑参数版本不兼容");
  }
  const bool valid = photo.recipe.isValid() && photo.rating >= 0 && photo.rating <= 5 &&
                     photo.flag >= -1 && photo.flag <= 1 && photo.path.starts_with('/') &&
                     !containsZeroByte(photo.path);
  if (!valid) {
    throw OstrelError("图库中的照片参数无效");
  }
}

Photo Library::decode(const Row& row) {
  const std::string* data = row.find("data");
  if (!data || containsZeroByte(*data)) {
    throw OstrelError("图库中的照片记录无法读取");
  }
  Photo photo;
  try {
    photo = fromJson<Photo>(*data);
  } catch (const JsonError&) {
    throw OstrelError("图库中的照片记录无法读取");
  }
  const std::string* id = row.find("id");
  const std::string* path = row.find("path");
  // The columns repeat what the JSON says; if they differ, a lookup by path or a delete by id
  // would act on the wrong record.
  if (!id || !path || *id != photo.id.text() || *path != photo.path) {
    throw OstrelError("图库索引与照片记录不一致");
  }
  validate(photo);
  return photo;
}

// Visits photos in rowid order. An error in a later row comes after earlier photos have been
// handed to `visit`, so a visitor must not treat them as final before this returns.
void Library::readPhotos(Database& db, const std::function<void(Photo&&, const Row&)>& visit) {
  std::unordered_set<Uuid> seen;
  db.rows(selectAll, {}, [&](const Row& row) {
    Photo photo = decode(row);
    if (!seen.insert(photo.id).second) {
      throw OstrelError("图库中存在重复的照片编号");
    }
    visit(std::move(photo), row);
  });
}

std::vector<Photo> Library::all() {
  std::vector<Photo> photos;
  readPhotos(*db_, [&](Photo&& photo, const Row&) { photos.push_back(std::move(photo)); });
  return photos;
}

// Prepared late because SQLite compiles a statement against the existing schema: the photos table
// must be there first.
Library::Statements& Library::statements() {
  if (!statements_) {
    statements_ = std::make_unique<Statements>(*db_);
  }
  return *statements_;
}

// Running this statement directly bypasses the checks in write, so the caller has to validate the
// photo and bind id, path and JSON in that order.
Statement& Library::insertStatement() {
  return statements().insert;
}

// With `inserting` an id already in the table is an error; without it, that row is overwritten.
void Library::write(const Photo& photo, bool inserting) {
  validate(photo);
  const std::string json = toJson(photo);
  const std::string id = photo.id.text();
  Statement& statement = inserting ? statements().insert : statements().replace;
  statement.run({id, photo.path, json});
}

// Runs `body` between BEGIN and COMMIT, and rolls back when either the body or the commit throws.
// Calls must not be nested, since SQLite refuses a BEGIN inside a transaction. BEGIN stands
// outside the try: if it fails, there is nothing to roll back.
void Library::transaction(const std::function<void()>& body) {
  Statements& run = statements();
  run.begin.run({});
  try {
    body();
    run.commit.run({});
  } catch (...) {
    try {
      run.rollback.run({});
    } catch (const OstrelError&) {
      // The first error is the one to report; SQLite may already have ended the transaction.
    }
    throw;
  }
}

void Library::save(const std::vector<Photo>& photos) {
  transaction([&] {
    for (const Photo& photo : photos) {
      write(photo, false);
    }
  });
}

// Matches photos by path, not by id. Each lookup sees the rows written earlier in the same
// transaction, so a second incoming photo with the same path supplements the first.
void Library::merge(const std::vector<Photo>& photos) {
  transaction([&] {
    for (const Photo& incoming : photos) {
      std::optional<Photo> existing;
      statements().findByPath.run({incoming.path}, [&](const Row& row) { existing = decode(row); });
      if (!existing) {
        // A plain insert: if a new path arrives with an id already in use, the whole merge fails
        // rather than overwriting that other photo.
        write(incoming, true);
        continue;
      }
      Photo merged = *existing;
      merged.supplement(incoming);
      // A record that gained nothing is not written again.
      if (merged != *existing) {
        write(merged, false);
      }
    }
  });
}

// Deletes catalog rows and leaves the image files alone. An id that is not in the table matches no
// row and is no error.
void Library::removeReferences(const std::unordered_set<Uuid>& ids) {
  transaction([&] {
    for (const Uuid& id : ids) {
      const std::string text = id.text();
      statements().remove.run({text});
    }
  });
}

} // namespace ostrel
