/*
 * Maps photo, revision and memory records to database rows and back. Enum values are stored as
 * text through the name tables, and absent optionals as NULL. Reading pairs a column list with
 * code that takes the columns by position, so a change to one needs the same change to the other.
 * The functions that point an existing photo at a revision first check that it belongs to that
 * photo. Nothing here opens a transaction: a call may run several statements on the handle it is
 * given, so it is for the caller to hold the transaction that keeps them together.
 */
#include "standin/store/Library.hpp"

#include "standin/base/Database.hpp"
#include "standin/base/Error.hpp"

#include <array>
#include <initializer_list>
#include <utility>

namespace standin {

namespace {

// Each table serves both directions, writing and reading. A renamed text would no longer match
// rows already stored, and storedValue would throw on them.
constexpr std::array<std::pair<Visibility, std::string_view>, 3> visibilityNames = {{
    {Visibility::Private, "PRIVATE"},
    {Visibility::Shared, "SHARED"},
    {Visibility::Public, "PUBLIC"},
}};
constexpr std::array<std::pair<RevisionOperation, std::string_view>, 4> operationNames = {{
    {RevisionOperation::Edit, "EDIT"},
    {RevisionOperation::Replace, "REPLACE"},
    {RevisionOperation::Upload, "UPLOAD"},
    {RevisionOperation::Legacy, "LEGACY"},
}};
constexpr std::array<std::pair<ProcessingStatus, std::string_view>, 3> statusNames = {{
    {ProcessingStatus::Ready, "READY"},
    {ProcessingStatus::Processing, "PROCESSING"},
    {ProcessingStatus::Failed, "FAILED"},
}};

// Gives "?" for a value that has no entry. Written to a row, that text makes storedValue throw
// when the row is read, so a new enum value needs its table entry.
template <typename Value, std::size_t N>
std::string_view nameIn(const std::array<std::pair<Value, std::string_view>, N>& names,
                        Value value) {
  for (const auto& [candidate, name] : names) {
    if (candidate == value) {
      return name;
    }
  }
  return "?";
}

// An unknown name gives nullopt instead of an error, so visibilityNamed leaves the decision to its
// caller. The match is exact: "private" does not find "PRIVATE".
template <typename Value, std::size_t N>
std::optional<Value> valueIn(const std::array<std::pair<Value, std::string_view>, N>& names,
                             std::string_view name) {
  for (const auto& [value, candidate] : names) {
    if (candidate == name) {
      return value;
    }
  }
  return std::nullopt;
}

// For text read from the database, where an unknown name means a row the program cannot interpret;
// it throws rather than fall back to a default such as Private.
template <typename Value, std::size_t N>
Value storedValue(const std::array<std::pair<Value, std::string_view>, N>& names,
                  const std::string& name) {
  const auto value = valueIn(names, name);
  if (!value) {
    throw StandinError("the database holds an unknown value '" + name + "'");
  }
  return *value;
}

SqlValue optional(const std::optional<std::string>& text) {
  return text ? SqlValue(std::string_view(*text)) : SqlValue(nullptr);
}

SqlValue optional(const std::optional<Millis>& time) {
  return time ? SqlValue(*time) : SqlValue(nullptr);
}

// A flag has three states in the database: NULL for not set, 0 for false and 1 for true.
SqlValue optional(const std::optional<bool>& flag) {
  return flag ? SqlValue(std::int64_t{*flag ? 1 : 0}) : SqlValue(nullptr);
}

std::optional<Millis> optionalTime(const SqlRow& row, int column) {
  return row.isNull(column) ? std::nullopt : std::optional<Millis>(row.integer(column));
}

std::optional<bool> optionalFlag(const SqlRow& row, int column) {
  return row.isNull(column) ? std::nullopt : std::optional<bool>(row.integer(column) != 0);
}

bool revisionOfPhoto(Database& database, std::string_view photoId, std::string_view revisionId) {
  bool found = false;
  // Matching both ids in one query means a revision of another photo counts as not found, just
  // like an unknown id.
  database.run("SELECT 1 FROM revisions WHERE id = ? AND photo_id = ?", {revisionId, photoId},
               [&](const SqlRow&) { found = true; });
  return found;
}

void requireRevisionOf(Database& database, std::string_view photoId, std::string_view revisionId) {
  if (!revisionOfPhoto(database, photoId, revisionId)) {
    throw StandinError("revision " + std::string(revisionId) + " is not one of photo " +
                       std::string(photoId));
  }
}

// "alias.a, alias.b, …"
std::string columnsOf(std::string_view alias, std::initializer_list<std::string_view> names) {
  std::string columns;
  for (const auto name : names) {
    // The separator goes before each name but the first: alias "p" with "id" and "city" gives
    // "p.id, p.city".
    columns += columns.empty() ? "" : ", ";
    columns += alias;
    columns += '.';
    columns += name;
  }
  return columns;
}

} // namespace

std::string_view nameOf(Visibility visibility) {
  return nameIn(visibilityNames, visibility);
}

std::string_view nameOf(RevisionOperation operation) {
  return nameIn(operationNames, operation);
}

std::string_view nameOf(ProcessingStatus status) {
  return nameIn(statusNames, status);
}

std::optional<Visibility> visibilityNamed(std::string_view name) {
  return valueIn(visibilityNames, name);
}

void insertPhoto(Database& database, const PhotoRecord& photo, const RevisionRecord& revision) {
  // Checked before the insert, so a mismatch writes neither row: the revision must name this
  // photo, be its current one and, when the photo is published, be the published one as well.
  if (revision.photoId != photo.id || revision.id != photo.currentRevisionId ||
      (photo.publishedRevisionId && *photo.publishedRevisionId != revision.id)) {
    throw StandinError("a new photo starts with its one revision current");
  }
  // Either both are set or neither; setPublishedRevision keeps to the same rule by writing both
  // columns at once.
  if (photo.publishedRevisionId.has_value() != photo.publishedAt.has_value()) {
    throw StandinError("a photo is published at a time exactly when it is published");
  }
  database.run("INSERT INTO photos(id, user_id, filename, title, description, taken_at, city, "
               "visibility, current_revision_id, published_revision_id, created_at, "
               "published_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {photo.id, photo.userId, photo.filename, optional(photo.title),
                optional(photo.description), optional(photo.takenAt), optional(photo.city),
                nameOf(photo.visibility), photo.currentRevisionId,
                optional(photo.publishedRevisionId), photo.createdAt,
                optional(photo.publishedAt)});
  // The photo row goes in ahead of the revision it already names as current, so between the two
  // statements that id points at nothing yet.
  insertRevision(database, revision);
}

void insertRevision(Database& database, const RevisionRecord& revision) {
  database.run("INSERT INTO revisions(id, photo_id, operation, processing_status, created_at, "
               "width, height, file_size, object_key) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {revision.id, revision.photoId, nameOf(revision.operation),
                nameOf(revision.processingStatus), revision.createdAt, std::int64_t{revision.width},
                std::int64_t{revision.height}, revision.fileSize, revision.objectKey});
}

void setCurrentRevision(Database& database, std::string_view photoId, std::string_view revisionId) {
  requireRevisionOf(database, photoId, revisionId);
  database.run("UPDATE photos SET current_revision_id = ? WHERE id = ?", {revisionId, photoId});
}

// Sets just the photo's columns. Turning pictures public or private is a separate step, which
// LibraryWriter::publish makes around this call. Without a revision both columns become NULL and
// `at` is not used.
void setPublishedRevision(Database& database, std::string_view photoId,
                          std::optional<std::string_view> revisionId, Millis at) {
  if (revisionId) {
    requireRevisionOf(database, photoId, *revisionId);
  }
  database.run("UPDATE photos SET published_revision_id = ?, published_at = ? WHERE id = ?",
               {revisionId ? SqlValue(*revisionId) : SqlValue(nullptr),
                revisionId ? SqlValue(at) : SqlValue(nullptr), photoId});
}

// Changes one column of the photo row: an unknown id matches no row and raises no error here, and
// a publication stays as it is.
void setVisibility(Database& database, std::string_view photoId, Visibility visibility) {
  database.run("UPDATE photos SET visibility = ? WHERE id = ?", {nameOf(visibility), photoId});
}

void setProcessingStatus(Database& database, std::string_view revisionId, ProcessingStatus status) {
  database.run("UPDATE revisions SET processing_status = ? WHERE id = ?",
               {nameOf(status), revisionId});
}

void insertMemory(Database& database, const MemoryRecord& memory) {
  database.run(
      "INSERT INTO memories(id, user_id, organization_id, title, description, visibility, "
      "time_start, main_city, main_country, main_address, cover_photo_id, is_auto_generated, "
      "user_customized, system_day_album, created_at) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {memory.id, memory.userId, optional(memory.organizationId), memory.title,
       optional(memory.description), nameOf(memory.visibility), optional(memory.timeStart),
       optional(memory.mainCity), optional(memory.mainCountry), optional(memory.mainAddress),
       optional(memory.coverPhotoId), optional(memory.isAutoGenerated),
       optional(memory.userCustomized), optional(memory.systemDayAlbum), memory.createdAt});
  // Positions count from 0 in list order, and memoryPhotoIds sorts by them: photos b, a, c get 0,
  // 1, 2 and come back as b, a, c. An empty list adds no rows.
  std::int64_t position = 0;
  for (const auto& photoId : memory.photoIds) {
    database.run("INSERT INTO memory_photos(memory_id, position, photo_id) VALUES(?, ?, ?)",
                 {memory.id, position++, photoId});
  }
}

// photoFrom reads these by position, so the order matters: "taken_at" is sixth here and column 5
// there. A new column has to go in at the same place in both.
std::string photoColumns(std::string_view alias) {
  return columnsOf(alias, {"id", "user_id", "filename", "title", "description", "taken_at",
                           "city", "visibility", "current_revision_id", "published_revision_id",
                           "created_at", "published_at"});
}

PhotoRecord photoFrom(const SqlRow& row) {
  return PhotoRecord{row.text(0),         row.text(1),
                     row.text(2),         row.optionalText(3),
                     row.optionalText(4), optionalTime(row, 5),
                     row.optionalText(6), storedValue(visibilityNames, row.text(7)),
                     row.text(8),         row.optionalText(9),
                     row.integer(10),     optionalTime(row, 11)};
}

std::optional<PhotoRecord> findPhoto(Database& database, std::string_view id) {
  std::optional<PhotoRecord> found;
  database.run("SELECT " + photoColumns("p") + " FROM photos p WHERE p.id = ?", {id},
               [&](const SqlRow& row) { found = photoFrom(row); });
  return found;
}

std::optional<RevisionRecord> findRevision(Database& database, std::string_view id) {
  std::optional<RevisionRecord> found;
  database.run("SELECT id, photo_id, operation, processing_status, created_at, width, height, "
               "file_size, object_key FROM revisions WHERE id = ?",
               {id}, [&](const SqlRow& row) {
                 // This query has its own column list, so the positions here follow the SELECT
                 // just above and not a shared function.
                 found = RevisionRecord{row.text(0),
                                        row.text(1),
                                        storedValue(operationNames, row.text(2)),
                                        storedValue(statusNames, row.text(3)),
                                        row.integer(4),
                                        static_cast<int>(row.integer(5)),
                                        static_cast<int>(row.integer(6)),
                                        row.integer(7),
                                        row.text(8)};
               });
  return found;
}

std::string memoryColumns(std::string_view alias) {
  return columnsOf(alias, {"id", "user_id", "organization_id", "title", "description",
                           "visibility", "time_start", "main_city", "main_country",
                           "main_address", "cover_photo_id", "is_auto_generated",
                           "user_customized", "system_day_album", "created_at"});
}

// The empty last field is the photo list: it lives in rows of its own, so a caller who needs it
// asks memoryPhotoIds as well.
MemoryRecord memoryFrom(const SqlRow& row) {
  return MemoryRecord{row.text(0),           row.text(1),
                      row.optionalText(2),   row.text(3),
                      row.optionalText(4),   storedValue(visibilityNames, row.text(5)),
                      optionalTime(row, 6),  row.optionalText(7),
                      row.optionalText(8),   row.optionalText(9),
                      row.optionalText(10),  optionalFlag(row, 11),
                      optionalFlag(row, 12), optionalFlag(row, 13),
                      row.integer(14),       {}};
}

std::optional<MemoryRecord> findMemoryRecord(Database& database, std::string_view id) {
  std::optional<MemoryRecord> found;
  database.run("SELECT " + memoryColumns("m") + " FROM memories m WHERE m.id = ?", {id},
               [&](const SqlRow& row) { found = memoryFrom(row); });
  return found;
}

// Without the ORDER BY the database could return the rows in another order. An unknown memory and
// one without photos both give an empty list.
std::vector<std::string> memoryPhotoIds(Database& database, std::string_view memoryId) {
  std::vector<std::string> ids;
  database.run("SELECT photo_id FROM memory_photos WHERE memory_id = ? ORDER BY position",
               {memoryId}, [&](const SqlRow& row) { ids.push_back(row.text(0)); });
  return ids;
}

} // namespace standin
