/*
 * Tells a user whether they may append photos to a memory, and does the appending. Both handlers
 * apply the same rule, appendable, so the answer of the GET agrees with what the POST then allows.
 * Each looks up the memory and the user's right to it inside the store callback that produces the
 * reply. The append settles its refusals in a fixed order, first the memory, then permission, the
 * body and the ownership of the photos, and inserts rows only after that.
 */
#include "standin/api/MemoryAppendApi.hpp"

#include "standin/api/QueryParams.hpp"
#include "standin/auth/CloudAccess.hpp"
#include "standin/base/Json.hpp"
#include "standin/store/Library.hpp"

#include <set>

namespace standin {

namespace {

constexpr std::size_t maxPhotos = 1000;
constexpr std::string_view notFound = "回忆不存在";

// The maker of a personal PRIVATE memory may append to it; nobody else.
bool appendable(const MemoryRecord& memory, const User& user) {
  return memory.userId == user.id && !memory.organizationId &&
         memory.visibility == Visibility::Private;
}

Reply unsupportedReply() {
  return Reply::error(405, "不支持追加照片");
}

Reply canAppend(const Request& request, const User& user, Store& store) {
  const std::string id(request.param("id"));
  return store.read([&](Database& database) {
    const auto memory = findMemoryRecord(database, id);
    // A missing memory and one the user has no right to share this answer, so the reply does not
    // reveal that the memory exists.
    if (!memory || memoryRight(database, std::string_view(user.id), id) == Right::None) {
      return Reply::error(404, notFound);
    }
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "canAppend");
                         writer.Bool(appendable(*memory, user));
                         writer.EndObject();
                       }));
  });
}

// The ids of the body's "photoIds", or nothing when they are not 1 to 1,000 valid ids.
std::optional<std::vector<std::string>> photoIds(std::string_view body) {
  const auto document = parseJsonObject(body);
  if (!document) {
    return std::nullopt;
  }
  const auto list = document->FindMember("photoIds");
  // The size is checked before any element is read, so the list built below stays within
  // maxPhotos. Repeats count here: 1,001 times the same id is refused, although it would add one
  // photo at most.
  if (list == document->MemberEnd() || !list->value.IsArray() || list->value.Empty() ||
      list->value.Size() > maxPhotos) {
    return std::nullopt;
  }
  std::vector<std::string> ids;
  for (const auto& element : list->value.GetArray()) {
    if (!element.IsString()) {
      return std::nullopt;
    }
    // The length is passed along because a JSON string may contain a NUL character, where a plain
    // C string would end; validId thus judges the whole text.
    std::string id(element.GetString(), element.GetStringLength());
    if (!validId(id)) {
      return std::nullopt;
    }
    ids.push_back(std::move(id));
  }
  return ids;
}

Reply append(const Request& request, const User& user, Store& store) {
  const std::string id(request.param("id"));
  return store.write([&](Database& database) {
    const auto memory = findMemoryRecord(database, id);
    if (!memory || memoryRight(database, std::string_view(user.id), id) == Right::None) {
      return Reply::error(404, notFound);
    }
    if (!appendable(*memory, user)) {
      return Reply::error(403, "只能向自己的私密回忆追加照片");
    }
    const auto ids = photoIds(request.body);
    if (!ids) {
      return Reply::error(400, "照片列表无效：需要 1 至 1,000 个照片编号");
    }
    // This loop must finish before the first insert: a photo refused at the end of the list then
    // leaves the memory as it was.
    for (const auto& photoId : *ids) {
      const auto photo = findPhoto(database, photoId);
      if (!photo || photo->userId != user.id) {
        return Reply::error(400, "只能追加自己的照片");
      }
    }
    const auto held = memoryPhotoIds(database, id);
    // Holds the photos already in the memory and takes in each appended id, so one test catches
    // both kinds of duplicate. With a and b held, the request b, c, c inserts only c and counts 1.
    std::set<std::string, std::less<>> present(held.begin(), held.end());
    std::int64_t position = 0;
    // One past the highest position, not the number of rows, so a gap cannot lead to a position
    // being used twice: 0, 1 and 4 give 5. Without rows MAX is NULL, and COALESCE turns that into
    // 0.
    database.run("SELECT COALESCE(MAX(position) + 1, 0) FROM memory_photos WHERE memory_id = ?",
                 {std::string_view(id)}, [&](const SqlRow& row) { position = row.integer(0); });
    std::int64_t added = 0;
    for (const auto& photoId : *ids) {
      if (!present.insert(photoId).second) {
        continue;
      }
      // The position advances only with an insert, so skipped photos leave no gaps among the new
      // rows.
      database.run("INSERT INTO memory_photos(memory_id, position, photo_id) VALUES(?, ?, ?)",
                   {std::string_view(id), position++, std::string_view(photoId)});
      ++added;
    }
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "success");
                         writer.Bool(true);
                         writeKey(writer, "addedCount");
                         writer.Int64(added);
                         writer.EndObject();
                       }));
  });
}

} // namespace

void addMemoryAppendRoutes(Router& router, Store& store, bool unsupported) {
  // The flag is copied into the handlers and tested before any lookup, so an unsupported service
  // answers 405 even for an unknown memory. The store is held by reference and must outlive them.
  router.addAuthenticated("GET", "/api/memories/{id}/photos",
                          [&store, unsupported](const Request& request, const User& user) {
                            return unsupported ? unsupportedReply()
                                               : canAppend(request, user, store);
                          });
  router.addAuthenticated("POST", "/api/memories/{id}/photos",
                          [&store, unsupported](const Request& request, const User& user) {
                            return unsupported ? unsupportedReply() : append(request, user, store);
                          });
}

} // namespace standin
