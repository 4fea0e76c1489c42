#include "ostrel/catalog/Library.hpp"

#include "imaging/system/HugePages.hpp"
#include "imaging/system/Threads.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/base/Json.hpp"
#include "ostrel/base/JsonCursor.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <forward_list>
#include <iterator>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <tbb/concurrent_queue.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_group.h>

namespace ostrel {

namespace {

constexpr std::string_view createTable =
    "CREATE TABLE photos (id TEXT PRIMARY KEY, path TEXT NOT NULL UNIQUE, data TEXT NOT NULL)";
constexpr std::string_view selectAll = "SELECT id,path,data FROM photos ORDER BY rowid";
constexpr std::string_view selectByPath = "SELECT id,path,data FROM photos WHERE path=?";
constexpr std::string_view insertRecord =
    "INSERT OR ABORT INTO photos (id,path,data) VALUES (?,?,?)";
constexpr std::string_view replaceClause =
    " ON CONFLICT(id) DO UPDATE SET path=excluded.path,data=excluded.data";
constexpr std::string_view deleteRecord = "DELETE FROM photos WHERE id=?";

constexpr std::string_view schemaObjects =
    "SELECT type,name,rootpage FROM sqlite_schema\n"
    "WHERE type IN ('table','view','trigger') AND name NOT GLOB 'sqlite_*'";
constexpr std::string_view uniquePathIndex =
    "SELECT 1 FROM pragma_index_list('photos') idx JOIN pragma_index_info(idx.name) col\n"
    "WHERE idx.\"unique\" = 1 AND idx.partial = 0\n"
    "GROUP BY idx.name HAVING COUNT(*) = 1 AND MIN(col.name) = 'path'";

bool containsZeroByte(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// True when `text` is the id's text exactly (Uuid::text, compared without making the text).
bool isIdText(std::string_view text, const Uuid& id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  if (text.size() != 36) {
    return false;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < id.bytes().size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at++] != '-') {
        return false;
      }
    }
    if (text[at] != digits[id.bytes()[i] >> 4] || text[at + 1] != digits[id.bytes()[i] & 0xF]) {
      return false;
    }
    at += 2;
  }
  return true;
}

void refuseStructure() {
  throw OstrelError("图库结构无法识别");
}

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

std::set<std::string> checkColumns(Database& db) {
  std::set<std::string> names;
  db.rows("PRAGMA table_xinfo('photos')", {}, [&](const Row& row) {
    const std::string_view name = row.text("name");
    if (row.text("hidden") != "0" || row.text("type") != "TEXT") {
      refuseStructure();
    }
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

Library::Library(std::filesystem::path url, const std::function<void()>& beforeSchema)
    : url_(std::move(url)) {
  open(beforeSchema);
}

Library::~Library() = default;

void Library::open(const std::function<void()>& beforeSchema) {
  Files::createFolders(url_.parent_path());
  Files::removeStaleTemporaries(url_.parent_path().empty() ? "." : url_.parent_path());
  std::error_code error;
  // Anything but a clear "not found" counts as an existing file, which is never created over.
  const bool existed = std::filesystem::exists(url_, error) || error;
  if (!existed) {
    checkSidecars(url_);
    create(beforeSchema);
  }
  db_ = std::make_unique<Database>(url_, false);
  try {
    checkSchema(*db_);
  } catch (...) {
    db_.reset();
    throw;
  }
}

// Makes a new catalog under a hidden temporary name in the catalog's folder and moves it to the
// catalog's name only once its schema has committed, with a rename that never replaces anything.
// So the catalog's name never shows a half-made file, whenever the process stops; and when
// another process finished the same catalog first, the rename finds it there and the caller
// opens that one. Any failure removes the temporary file (and a journal SQLite may have left).
void Library::create(const std::function<void()>& beforeSchema) {
  const std::filesystem::path temporary = url_.parent_path() / Files::temporaryName();
  try {
    {
      // The catalog holds every record of the user's library: owner read and write only, like
      // its backups. SQLite opens the empty file as a new database and gives its journals the
      // file's mode.
      try {
        Files::createExclusive(temporary, 0600).close();
      } catch (const FileError& error) {
        throw Files::failure(error.error(), "创建", url_);
      }
      Database db(temporary, false);
      if (beforeSchema) {
        beforeSchema();
      }
      db.execute("BEGIN IMMEDIATE");
      try {
        db.execute(createTable);
        db.execute("PRAGMA user_version = 1");
        db.execute("COMMIT");
      } catch (...) {
        try {
          db.execute("ROLLBACK");
        } catch (const OstrelError&) {
          // The first error is the one to report; a failed rollback changes nothing more.
        }
        throw;
      }
      checkSchema(db);
    }
    try {
      Files::renameExclusive(temporary, url_);
    } catch (const FileError& error) {
      if (!error.targetExists()) {
        throw OstrelError("无法打开目录文件");
      }
      removeIgnoringErrors(temporary);
    }
  } catch (...) {
    removeIgnoringErrors(temporary.string() + "-journal");
    removeIgnoringErrors(temporary);
    throw;
  }
}

void Library::checkSidecars(const std::filesystem::path& file) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    struct stat status {};
    const std::string side = file.string() + suffix;
    if (::lstat(side.c_str(), &status) == 0) {
      throw OstrelError("检测到图库日志，请选择独立的备份文件");
    }
    // Only a side file that is there is reported as one. A name too long for the file system, or
    // a folder that cannot be searched, is reported as what it is.
    if (errno != ENOENT) {
      throw Files::failure(errno, "访问", file);
    }
  }
}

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

void Library::validate(const Photo& photo) {
  if (photo.recipe.version != 1) {
    throw OstrelError("编辑参数版本不兼容");
  }
  // The recipe, the rating and the flag by the photo's field table.
  const bool valid =
      fieldsValid(photo) && photo.path.starts_with('/') && !containsZeroByte(photo.path);
  if (!valid) {
    throw OstrelError("图库中的照片参数无效");
  }
}

namespace {

[[noreturn]] void refuseRecord() {
  throw OstrelError("图库中的照片记录无法读取");
}

} // namespace

bool Library::decodeWritten(std::optional<std::string_view> id,
                            std::optional<std::string_view> path, std::string_view data,
                            Photo& photo) {
  if (!scanJson(data, photo)) {
    return false;
  }
  check(id, path, photo);
  return true;
}

void Library::check(std::optional<std::string_view> id, std::optional<std::string_view> path,
                    const Photo& photo) {
  if (!id || !path || !isIdText(*id, photo.id) || *path != photo.path) {
    throw OstrelError("图库索引与照片记录不一致");
  }
  validate(photo);
}

void Library::decode(std::optional<std::string_view> id, std::optional<std::string_view> path,
                     std::optional<std::string_view> data, Photo& photo) {
  if (!data || containsZeroByte(*data)) {
    refuseRecord();
  }
  if (decodeWritten(id, path, *data, photo)) {
    return;
  }
  std::optional<JsonDocument> document;
  try {
    document.emplace(*data);
  } catch (const JsonError&) {
    refuseRecord();
  }
  decode(id, path, *document, photo);
}

void Library::decode(std::optional<std::string_view> id, std::optional<std::string_view> path,
                     const JsonDocument& data, Photo& photo) {
  try {
    read(data.root(), photo);
  } catch (const JsonError&) {
    refuseRecord();
  }
  check(id, path, photo);
}

Photo Library::decode(std::optional<std::string_view> id, std::optional<std::string_view> path,
                      std::optional<std::string_view> data) {
  Photo photo;
  decode(id, path, data, photo);
  return photo;
}

Photo Library::decode(const Row& row) {
  const auto column = [&row](std::string_view name) -> std::optional<std::string_view> {
    const std::string* value = row.find(name);
    return value ? std::optional<std::string_view>(*value) : std::nullopt;
  };
  return decode(column("id"), column("path"), column("data"));
}

// Reading a whole catalog. SQLite reads the rows on the calling thread into batches; each full
// batch is decoded and validated on the thread pool while reading goes on, so a load costs
// little more than the slower of the two. Records are decoded straight into their place in the
// result. The outcome is that of a plain loop in catalog order: the first bad row in that order
// (an undecodable or invalid record, or an id seen before) is the error reported.
namespace {

// Where a batch keeps its rows: their texts back to back, and each row's place in them.
struct RowBuffers {
  struct Entry {
    std::size_t offset[3] = {};
    std::size_t size[3] = {};
    bool present[3] = {};
    // The repaired text of a column that was not well-formed UTF-8, or nullptr.
    const std::string* repaired[3] = {};
  };

  std::string texts;
  std::vector<Entry> entries;
};

// Buffers of finished batches, handed back for later batches to fill, so that a load does not
// allocate (and fault in) fresh buffers for every batch.
using SpareBuffers = tbb::concurrent_queue<RowBuffers>;

// The stored texts of a run of rows, back to back in one buffer, as SQLite handed them over.
// Checking them as UTF-8 (and repairing them the way Database rows are) is left to the thread
// that decodes them, so that the reading thread only copies bytes.
struct RowBatch {
  // Large enough that the pool's threads find a long run of work each time: between batches
  // they look for more and yield, and with small batches that spinning cost more system time
  // than the decoding saved. Idle threads also keep trying to take work from the reading
  // thread, which slows its handing over of the next batch: with records read straight from
  // their text (a batch of 1,024 decoded in well under a millisecond), batches of 1,024 made
  // the reading itself a third slower than batches of 2,048 do.
  static constexpr std::size_t capacity = 2048;

  using Entry = RowBuffers::Entry;

  std::size_t first = 0; // catalog position of the first row
  RowBuffers buffers;
  std::forward_list<std::string> repairs; // allocates nothing while empty
  std::vector<Uuid> ids;
  std::vector<Photo> extra; // records past the end of the prepared result
  std::size_t failedAt = capacity;
  std::exception_ptr error;
  bool inPlace = false;
  // The records are decoded in catalog order into slots that are reserved but not made: each is
  // appended, written once instead of being made first and then overwritten.
  bool append = false;

  std::optional<std::string_view> column(const Entry& entry, int index) const {
    if (!entry.present[index]) {
      return std::nullopt;
    }
    if (entry.repaired[index]) {
      return std::string_view(*entry.repaired[index]);
    }
    return std::string_view(buffers.texts).substr(entry.offset[index], entry.size[index]);
  }

  // Each text is followed by a zero byte, the record text by the padding the parser needs to
  // read it in place.
  void add(const RawRow& row) {
    Entry& entry = buffers.entries.emplace_back();
    for (int index = 0; index < 3; ++index) {
      if (const std::optional<std::string_view> value = row.column(index)) {
        entry.offset[index] = buffers.texts.size();
        entry.size[index] = value->size();
        entry.present[index] = true;
        buffers.texts.append(*value);
        buffers.texts.append(index == 2 ? JsonDocument::inPlacePadding : 1, '\0');
      }
    }
  }

  // Replaces the column by its repaired text when it is not well-formed UTF-8; returns whether
  // it did.
  bool repair(Entry& entry, int index) {
    std::string repaired;
    const std::optional<std::string_view> text = column(entry, index);
    if (!text || Database::wellFormed(*text, repaired).data() != repaired.data()) {
      return false;
    }
    entry.repaired[index] = &repairs.emplace_front(std::move(repaired));
    return true;
  }

  // Repairs the id and path columns. The record text is checked as UTF-8 by the JSON parser
  // itself, and repaired only when reading it fails (see decodeRow): a single pass over it for
  // every record that reads.
  void repair() {
    for (Entry& entry : buffers.entries) {
      repair(entry, 0);
      repair(entry, 1);
    }
  }

  // One row into `photo`. A record text that is not well-formed UTF-8 is read as its repaired
  // form, as a database row holds it; since repairing a well-formed text changes nothing, only a
  // failed read needs to look.
  void decodeRow(Entry& entry, Photo& photo) {
    if (inPlace) {
      decodeInPlace(entry, photo);
      return;
    }
    try {
      Library::decode(column(entry, 0), column(entry, 1), column(entry, 2), photo);
    } catch (...) {
      if (!repair(entry, 2)) {
        throw;
      }
      Library::decode(column(entry, 0), column(entry, 1), column(entry, 2), photo);
    }
  }

  // The same, parsing the record text in its place in the buffer instead of in a copy. The
  // parse changes the text only once it has found it well-formed, so a text that needs repair
  // is still intact for it; other failures are final, as they are above.
  void decodeInPlace(Entry& entry, Photo& photo) {
    const std::optional<std::string_view> data = column(entry, 2);
    if (!data || containsZeroByte(*data)) {
      Library::decode(column(entry, 0), column(entry, 1), data, photo);
      return;
    }
    if (Library::decodeWritten(column(entry, 0), column(entry, 1), *data, photo)) {
      return;
    }
    std::optional<JsonDocument> document;
    try {
      document = JsonDocument::inPlace(buffers.texts.data() + entry.offset[2], entry.size[2]);
    } catch (const JsonError&) {
      refuseRecord();
    }
    if (!document) {
      repair(entry, 2);
      Library::decode(column(entry, 0), column(entry, 1), column(entry, 2), photo);
      return;
    }
    Library::decode(column(entry, 0), column(entry, 1), *document, photo);
  }

  // Decodes every row into `slots` from position `first` on, and past its end into `extra`.
  // Stops at the first failure. Hands the buffers back afterwards unless they are kept; only
  // then may record texts be parsed in place.
  void decode(std::vector<Photo>* slots, SpareBuffers* spare) {
    inPlace = spare != nullptr;
    repair();
    decodeRows(slots);
    if (spare) {
      buffers.texts.clear();
      buffers.entries.clear();
      spare->push(std::move(buffers));
      buffers = RowBuffers();
    }
  }

  void decodeRows(std::vector<Photo>* slots) {
    ids.reserve(buffers.entries.size());
    for (std::size_t i = 0; i < buffers.entries.size(); ++i) {
      try {
        if (!slots) {
          Photo photo;
          decodeRow(buffers.entries[i], photo);
          ids.push_back(photo.id);
          continue;
        }
        const bool appended = append && first + i == slots->size() &&
                              slots->size() < slots->capacity();
        Photo& slot = appended                   ? slots->emplace_back()
                      : first + i < slots->size() ? (*slots)[first + i]
                                                  : extra.emplace_back();
        decodeRow(buffers.entries[i], slot);
        ids.push_back(slot.id);
      } catch (...) {
        failedAt = i;
        error = std::current_exception();
        return;
      }
    }
  }

  BackupRow row(std::size_t i) const {
    return BackupRow{std::string(*column(buffers.entries[i], 0)),
                     std::string(*column(buffers.entries[i], 1)),
                     std::string(*column(buffers.entries[i], 2))};
  }
};

// Catalog position of the first row whose id appeared earlier, or `none`.
std::size_t firstRepeatedId(const std::deque<RowBatch>& batches, std::size_t none) {
  // Ids as two big-endian words, which order as their bytes do.
  struct Key {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::size_t position = 0;
    bool operator<(const Key& other) const {
      if (high != other.high) {
        return high < other.high;
      }
      return low != other.low ? low < other.low : position < other.position;
    }
    bool sameId(const Key& other) const { return high == other.high && low == other.low; }
  };
  std::vector<Key> keys;
  for (const RowBatch& batch : batches) {
    for (std::size_t i = 0; i < batch.ids.size(); ++i) {
      Key& key = keys.emplace_back();
      for (int byte = 0; byte < 8; ++byte) {
        key.high = key.high << 8 | batch.ids[i].bytes()[byte];
        key.low = key.low << 8 | batch.ids[i].bytes()[byte + 8];
      }
      key.position = batch.first + i;
    }
  }
  tbb::parallel_sort(keys.begin(), keys.end());
  std::size_t repeated = none;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].sameId(keys[i - 1])) {
      repeated = std::min(repeated, keys[i].position);
    }
  }
  return repeated;
}

std::size_t countRows(Database& db) {
  std::size_t count = 0;
  db.rows("SELECT count(*) AS n FROM photos", {}, [&](const Row& row) {
    count = static_cast<std::size_t>(std::stoull(std::string(row.text("n"))));
  });
  return count;
}

// The number of records in the catalog file `file`, counted on a connection of its own so that
// the reading need not wait for it; 0 when it cannot be counted. The count only sizes the
// result, so a failure here costs speed, not records.
std::size_t countRowsBeside(const std::filesystem::path& file) {
  if (file.empty()) {
    return 0;
  }
  try {
    Database reader(file, Database::Mode::reader);
    return countRows(reader);
  } catch (const std::exception&) {
    return 0;
  }
}

} // namespace

std::size_t Library::readPhotos(Database& db, std::vector<Photo>* photos,
                                std::vector<BackupRow>* rows) {
  // When the pool falls behind (a busy machine), the reading thread decodes the batch it just
  // filled itself rather than queueing more: buffers are then reused instead of piling up. The
  // limit counts the threads the budget allows beside the reading one (the arena's size alone
  // ignores a lowered limit); with none, every batch is decoded as soon as it is full, since a
  // queued one would only wait for the end of the reading, in fresh buffers of its own. Then
  // the batches are decoded in catalog order, each record appended to the result.
  const std::size_t queueLimit = 2 * static_cast<std::size_t>(imaging::threadBudget() - 1);
  const bool inOrder = queueLimit == 0;
  std::vector<Photo> slots;
  tbb::task_group decoding;
  // Making the result's slots writes every record's room once, which takes a while on a large
  // catalog: it runs beside the reading of the first rows, and batches wait for it before they
  // are decoded into their slots.
  tbb::task_group sizing;
  std::atomic<bool> sized = photos == nullptr;
  std::vector<RowBatch*> unsized;
  if (photos) {
    // The count only sizes the result; rows added or removed meanwhile are still handled. It
    // walks an index of the whole catalog, so it runs beside the reading rather than before it.
    sizing.run([&slots, &sized, inOrder, file = db.file()] {
      const std::size_t expected = countRowsBeside(file);
      slots.reserve(expected);
      // A whole catalog's records take tens of megabytes, written once.
      imaging::preferHugePages(slots.data(), expected * sizeof(Photo));
      if (!inOrder) {
        slots.resize(expected);
      }
      sized.store(true, std::memory_order_release);
    });
  }
  std::deque<RowBatch> batches;
  std::size_t count = 0;
  SpareBuffers spareBuffers;
  std::atomic<std::size_t> unfinished = 0;
  const auto decode = [&](RowBatch& batch) {
    std::vector<Photo>* target = photos ? &slots : nullptr;
    SpareBuffers* spare = rows ? nullptr : &spareBuffers;
    batch.append = inOrder;
    if (unfinished.load(std::memory_order_relaxed) >= queueLimit) {
      batch.decode(target, spare);
      return;
    }
    unfinished.fetch_add(1, std::memory_order_relaxed);
    decoding.run([&batch, &unfinished, target, spare] {
      batch.decode(target, spare);
      unfinished.fetch_sub(1, std::memory_order_relaxed);
    });
  };
  // Decodes `batch` once the slots are made; until then it waits, and so many waiting batches,
  // or the last one, make the reading thread wait for the slots (or make them itself).
  const auto launch = [&](RowBatch& batch, bool last) {
    unsized.push_back(&batch);
    if (!sized.load(std::memory_order_acquire)) {
      if (unsized.size() < queueLimit && !last) {
        return;
      }
      sizing.wait();
    }
    for (RowBatch* waiting : unsized) {
      decode(*waiting);
    }
    unsized.clear();
  };
  try {
    db.scanRows(selectAll, {}, [&](const RawRow& row) {
      if (batches.empty() || batches.back().buffers.entries.size() == RowBatch::capacity) {
        if (!batches.empty()) {
          launch(batches.back(), false);
        }
        RowBatch& batch = batches.emplace_back();
        batch.first = count;
        if (!spareBuffers.try_pop(batch.buffers)) {
          batch.buffers.entries.reserve(RowBatch::capacity);
          // Sized after the first row, so that the buffer is filled without growing (each
          // growth copies what it holds into fresh memory), but never for rows of more than a
          // few kilobytes: one huge record must not make every batch reserve room for
          // thousands like it.
          const std::size_t typical = row.column(2).value_or("").size() + 256;
          batch.buffers.texts.reserve(RowBatch::capacity * std::min<std::size_t>(typical, 4096));
        }
      }
      batches.back().add(row);
      ++count;
    });
    if (!batches.empty()) {
      launch(batches.back(), true);
    }
    sizing.wait();
  } catch (...) {
    // Nothing may still run on the slots or the batches once they go.
    try {
      sizing.wait();
    } catch (...) {
      // The reading's failure is the one reported.
    }
    decoding.wait();
    throw;
  }
  decoding.wait();

  std::size_t failedAt = count;
  std::exception_ptr error;
  for (const RowBatch& batch : batches) {
    if (batch.error) {
      failedAt = batch.first + batch.failedAt;
      error = batch.error;
      break;
    }
  }
  if (firstRepeatedId(batches, count) < failedAt) {
    throw OstrelError("图库中存在重复的照片编号");
  }
  if (error) {
    std::rethrow_exception(error);
  }

  if (photos) {
    slots.resize(std::min(slots.size(), count));
    for (RowBatch& batch : batches) {
      std::move(batch.extra.begin(), batch.extra.end(), std::back_inserter(slots));
    }
    if (photos->empty()) {
      *photos = std::move(slots);
    } else {
      std::move(slots.begin(), slots.end(), std::back_inserter(*photos));
    }
  }
  if (rows) {
    rows->reserve(rows->size() + count);
    for (const RowBatch& batch : batches) {
      for (std::size_t i = 0; i < batch.buffers.entries.size(); ++i) {
        rows->push_back(batch.row(i));
      }
    }
  }
  return count;
}

std::vector<Photo> Library::all() {
  std::vector<Photo> photos;
  readPhotos(*db_, &photos, nullptr);
  return photos;
}

Library::Statements& Library::statements() {
  if (!statements_) {
    statements_ = std::make_unique<Statements>(*db_);
  }
  return *statements_;
}

Statement& Library::insertStatement() {
  return statements().insert;
}

void Library::write(const Photo& photo, bool inserting) {
  validate(photo);
  const std::string json = toJson(photo);
  const std::string id = photo.id.text();
  Statement& statement = inserting ? statements().insert : statements().replace;
  statement.run({id, photo.path, json});
}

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

void Library::merge(const std::vector<Photo>& photos) {
  transaction([&] {
    for (const Photo& incoming : photos) {
      std::optional<Photo> existing;
      statements().findByPath.run({incoming.path}, [&](const Row& row) { existing = decode(row); });
      if (!existing) {
        write(incoming, true);
        continue;
      }
      Photo merged = *existing;
      merged.supplement(incoming);
      if (merged != *existing) {
        write(merged, false);
      }
    }
  });
}

void Library::removeReferences(const std::unordered_set<Uuid>& ids) {
  transaction([&] {
    for (const Uuid& id : ids) {
      const std::string text = id.text();
      statements().remove.run({text});
    }
  });
}

} // namespace ostrel
