/*
 * Checks object keys and maps StoredObject to and from rows of the objects table. A row names its
 * blob; the blob's bytes are not touched here. Storing and finding take the key as given, so
 * validation is a separate step for the caller.
 */
#include "standin/store/Objects.hpp"

#include "standin/base/Database.hpp"

namespace standin {

bool validObjectKey(std::string_view key) {
  if (key.empty() || key.size() > 200) {
    return false;
  }
  // Explicit ranges keep the test independent of the locale and refuse the bytes of non-ASCII
  // characters.
  for (const char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '/';
    if (!plain) {
      return false;
    }
  }
  // Walks the segments between slashes. "a//b" gives an empty middle segment, and "a/" leaves an
  // empty rest that fails on the next round, as a leading slash does on the first.
  std::string_view rest = key;
  while (true) {
    const auto slash = rest.find('/');
    const auto segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    rest.remove_prefix(slash + 1);
  }
}

void putObject(Database& database, const StoredObject& object, Millis now) {
  // A replacement rewrites the whole row, so the public flag and created_at take the new values
  // too.
  database.run("INSERT OR REPLACE INTO objects(key, blob, content_type, size, width, height, "
               "public, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {object.key, object.blob, object.contentType, object.size,
                std::int64_t{object.width}, std::int64_t{object.height},
                std::int64_t{object.isPublic ? 1 : 0}, now});
}

std::optional<StoredObject> findObject(Database& database, std::string_view key) {
  std::optional<StoredObject> found;
  database.run("SELECT key, blob, content_type, size, width, height, public FROM objects "
               "WHERE key = ?",
               {key}, [&](const SqlRow& row) {
                 // Fields are filled by position, so the column order in the SELECT must follow
                 // the member order of StoredObject.
                 found = StoredObject{row.text(0),
                                      row.text(1),
                                      row.text(2),
                                      row.integer(3),
                                      static_cast<int>(row.integer(4)),
                                      static_cast<int>(row.integer(5)),
                                      row.integer(6) != 0};
               });
  return found;
}

} // namespace standin
