/*
 * Edits a private memory and lists, creates and revokes its share links. In each handler
 * refusedMemory runs inside the store callback before the memory's data is read out or changed, so
 * the right is judged where it is used. The readers readEdit and readNewLink check a body without
 * the database, refuse unknown keys and return a struct for the handler to store. Creating a link
 * takes two store calls, a read that refuses early and a write that checks again before adding.
 * Listing and creating share writeLink, so a link looks the same in both answers.
 */
#include "standin/api/MemoryShareApi.hpp"

#include "standin/auth/CloudAccess.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/ShareLinks.hpp"

#include <algorithm>
#include <variant>

namespace standin {

namespace {

constexpr std::string_view notFound = "回忆不存在";
constexpr std::string_view forbidden = "只有回忆的管理者可以修改";
constexpr std::string_view badBody = "请求参数无效";
constexpr std::size_t maxTitle = 100;
constexpr std::size_t maxDescription = 2000;
constexpr std::size_t maxPassword = 64;
constexpr std::int64_t maxUnrevokedLinks = 50;
// The LL suffix makes this a 64-bit product of 86,400,000 milliseconds. Thirty days come to
// 2,592,000,000, which a signed 32-bit number could not hold.
constexpr Millis day = 24LL * 60 * 60 * 1000;

// The refusal for a user who may not manage the memory, or nothing when they may. It takes the
// caller's database so that the check runs in the same callback as the work it guards. Only a
// status of 403 gets the text about managers; any other refusal is worded as a missing memory.
std::optional<Reply> refusedMemory(Database& database, const User& user,
                                   std::string_view memoryId) {
  const int status =
      refusalStatus(memoryRight(database, std::string_view(user.id), memoryId), Right::Manage);
  if (status == 0) {
    return std::nullopt;
  }
  return Reply::error(status, status == 403 ? forbidden : notFound);
}

// True when every key of the object is one of `known`.
bool onlyKeys(const rapidjson::Value& object, std::initializer_list<std::string_view> known) {
  // An empty object passes, since all_of is true for an empty range. Required keys therefore need
  // checks of their own in the callers.
  return std::all_of(object.MemberBegin(), object.MemberEnd(), [&](const auto& member) {
    const std::string_view key(member.name.GetString(), member.name.GetStringLength());
    return std::find(known.begin(), known.end(), key) != known.end();
  });
}

struct MemoryEdit {
  std::string title;
  std::string description;
  std::optional<std::string> cover;
};

// The edit the body asks for, or the text refusing it.
std::variant<MemoryEdit, std::string_view> readEdit(std::string_view text) {
  const auto body = parseJsonObject(text);
  if (!body || !onlyKeys(*body, {"title", "description", "visibility", "coverPhotoId"})) {
    // The refusals are views of string literals, so they stay valid after this function and its
    // parsed body are gone.
    return badBody;
  }
  const auto title = stringMember(*body, "title");
  const auto description = stringMember(*body, "description");
  if (!title || !description) {
    return badBody;
  }
  // Compared as optionals, so having no text at all also differs from PRIVATE and is refused:
  // unlike in the creation of a memory, the key is required here.
  if (stringMember(*body, "visibility") != std::optional<std::string>("PRIVATE")) {
    return std::string_view("只能保存为私密回忆");
  }
  // Only the title is trimmed. The description is kept exactly as sent and may be empty, though
  // the key itself must be there.
  MemoryEdit edit{std::string(trimmedSpace(*title)), *description, std::nullopt};
  if (edit.title.empty() || characterCount(edit.title) > maxTitle) {
    return std::string_view("标题不能为空，且不超过 100 个字符");
  }
  if (characterCount(edit.description) > maxDescription) {
    return std::string_view("描述不能超过 2,000 个字符");
  }
  // An absent key leaves edit.cover empty, which means keeping the present cover. A key that is
  // there but yields no text is refused, so this request has no way to remove a cover.
  if (body->HasMember("coverPhotoId")) {
    edit.cover = stringMember(*body, "coverPhotoId");
    if (!edit.cover) {
      return badBody;
    }
  }
  return edit;
}

Reply editMemory(Store& store, const Request& request, const User& user) {
  const std::string id(request.param("id"));
  return store.write([&](Database& database) {
    if (auto refused = refusedMemory(database, user, id)) {
      return std::move(*refused);
    }
    // The body is judged only after the right is settled, so a user who may not manage the memory
    // gets the 404 or 403 even when the body is bad too.
    const auto read = readEdit(request.body);
    if (const auto* refusal = std::get_if<std::string_view>(&read)) {
      return Reply::error(400, *refusal);
    }
    const auto& edit = std::get<MemoryEdit>(read);
    auto memory = findMemoryRecord(database, id);
    // Reading the record relies on refusedMemory having turned away a missing memory earlier in
    // this callback, so that order must stay. The body can only ask for PRIVATE, so a memory with
    // another visibility is refused here rather than changed by an edit.
    if (memory->visibility != Visibility::Private) {
      return Reply::error(409, "只能编辑私密回忆");
    }
    if (edit.cover) {
      const auto held = memoryPhotoIds(database, id);
      if (std::find(held.begin(), held.end(), *edit.cover) == held.end()) {
        return Reply::error(400, "封面照片不在回忆中");
      }
      // Without a cover in the body this is skipped, and the loaded value is the one written back
      // below.
      memory->coverPhotoId = edit.cover;
    }
    // All three columns are written each time, the cover as NULL when the memory has none.
    // Visibility needs no update because it was found to be private above.
    database.run("UPDATE memories SET title = ?, description = ?, cover_photo_id = ? WHERE id = ?",
                 {std::string_view(edit.title), std::string_view(edit.description),
                  memory->coverPhotoId ? SqlValue(std::string_view(*memory->coverPhotoId))
                                       : SqlValue(nullptr),
                  std::string_view(id)});
    // Built from the values just written, without another query, so the client sees the title in
    // its trimmed form.
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "success");
                         writer.Bool(true);
                         writeKey(writer, "memory");
                         writer.StartObject();
                         writeKey(writer, "id");
                         writeString(writer, id);
                         writeKey(writer, "title");
                         writeString(writer, edit.title);
                         writeKey(writer, "description");
                         writeString(writer, edit.description);
                         writeKey(writer, "visibility");
                         writeString(writer, "PRIVATE");
                         writeKey(writer, "coverPhotoId");
                         if (memory->coverPhotoId) {
                           writeString(writer, *memory->coverPhotoId);
                         } else {
                           writer.Null();
                         }
                         writer.EndObject();
                         writer.EndObject();
                       }));
  });
}

// Writes one link as JSON. The caller passes the time in, so all links of one list are tested for
// expiry against the same moment.
void writeLink(JsonWriter& writer, const ShareLinkRecord& link, const HostNames& hosts,
               Millis now) {
  writer.StartObject();
  writeKey(writer, "id");
  writeString(writer, link.id);
  writeKey(writer, "url");
  writeString(writer, concat({"https://", hosts.service, "/s/", link.token}));
  writeKey(writer, "isExpired");
  writer.Bool(link.expired(now));
  writeKey(writer, "isRevoked");
  writer.Bool(link.revoked);
  writeKey(writer, "isQuotaExceeded");
  writer.Bool(link.quotaUsed());
  writeKey(writer, "expiresAt");
  // A link without an expiry still gets the key, with null, so the shape of the object does not
  // vary.
  if (link.expiresAt) {
    writeString(writer, formatTimestamp(*link.expiresAt));
  } else {
    writer.Null();
  }
  writeKey(writer, "password");
  writer.Bool(link.password);
  writeKey(writer, "requireAuth");
  writer.Bool(link.requireAuth);
  writeKey(writer, "photoId");
  writer.Null();
  writeKey(writer, "accessCount");
  writer.Int64(link.accessCount);
  writer.EndObject();
}

Reply listLinks(Store& store, const HostNames& hosts, const Request& request, const User& user) {
  const std::string id(request.param("id"));
  const Millis now = store.now();
  return store.read([&](Database& database) {
    if (auto refused = refusedMemory(database, user, id)) {
      return std::move(*refused);
    }
    const auto links = shareLinksOf(database, id);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "shareLinks");
                         writer.StartArray();
                         for (const auto& link : links) {
                           writeLink(writer, link, hosts, now);
                         }
                         writer.EndArray();
                         writer.EndObject();
                       }));
  });
}

// The link the body asks for (without its memory), or nothing for a body refused.
std::optional<NewShareLink> readNewLink(std::string_view text, Millis now) {
  const auto body = parseJsonObject(text);
  if (!body || !onlyKeys(*body, {"showInSquare", "allowContribute", "expiresInDays", "requireAuth",
                                 "password"})) {
    return std::nullopt;
  }
  for (const char* flag : {"showInSquare", "allowContribute", "requireAuth"}) {
    // HasMember has to come first: RapidJSON's operator[] requires that the member exists.
    if (!body->HasMember(flag) || !(*body)[flag].IsBool()) {
      return std::nullopt;
    }
  }
  const auto days = body->FindMember("expiresInDays");
  // A number written as 7.0 is a double to RapidJSON, so IsInt64 refuses it.
  if (days == body->MemberEnd() || !days->value.IsInt64()) {
    return std::nullopt;
  }
  const std::int64_t count = days->value.GetInt64();
  if (count != 1 && count != 7 && count != 30) {
    return std::nullopt;
  }
  NewShareLink link;
  link.requireAuth = (*body)["requireAuth"].GetBool();
  // For 7 days this adds 604,800,000 milliseconds. As count is 1, 7 or 30 by now, the product
  // cannot overflow.
  link.expiresAt = now + count * day;
  if (body->HasMember("password")) {
    link.password = stringMember(*body, "password");
    // A length that trimming would change means white space at an end, and such a password is
    // refused, not altered: "a b" passes, "ab " does not. Empty text is refused too; a link
    // without a password is asked for by leaving out the key.
    if (!link.password || link.password->empty() ||
        trimmedSpace(*link.password).size() != link.password->size() ||
        characterCount(*link.password) > maxPassword) {
      return std::nullopt;
    }
  }
  return link;
}

Reply createLink(Store& store, const HostNames& hosts, const KdfCost& cost, const Request& request,
                 const User& user) {
  const std::string id(request.param("id"));
  const Millis now = store.now();
  {
    // Refusals first, before the slow hash of a password.
    auto refused =
        store.read([&](Database& database) { return refusedMemory(database, user, id); });
    if (refused) {
      return std::move(*refused);
    }
  }
  auto link = readNewLink(request.body, now);
  if (!link) {
    return Reply::error(400, "分享链接参数无效");
  }
  // Has to be set before addShareLink, since readNewLink knows only the body and leaves the memory
  // open.
  link->memoryId = id;
  return store.write([&](Database& database) {
    // Asked again because the read above was a separate store call: the memory or the user's right
    // to it may have changed in between.
    if (auto refused = refusedMemory(database, user, id)) {
      return std::move(*refused);
    }
    // Counted in the same write callback that adds the link. With 49 unrevoked links the new one
    // becomes the fiftieth; with 50 the request is refused.
    if (unrevokedShareLinks(database, id) >= maxUnrevokedLinks) {
      return Reply::error(409, "分享链接数量已达上限");
    }
    const ShareLinkRecord made = addShareLink(database, *link, cost, now);
    return Reply::json(201,
                       writeJson([&](JsonWriter& writer) { writeLink(writer, made, hosts, now); }));
  });
}

Reply deleteLink(Store& store, const Request& request, const User& user) {
  const std::string id(request.param("id"));
  const std::string linkId(request.param("linkId"));
  // The body must be a JSON object, but none of its keys is read. This comes before the lookup, so
  // a malformed body gets 400 whatever the memory is.
  if (!parseJsonObject(request.body)) {
    return Reply::error(400, badBody);
  }
  return store.write([&](Database& database) {
    if (auto refused = refusedMemory(database, user, id)) {
      return std::move(*refused);
    }
    const auto link = findShareLink(database, linkId);
    // The link is found by its own id alone, while the right was checked for the memory in the
    // path. Comparing the two keeps a manager of one memory from revoking a link of another.
    if (!link || link->memoryId != id) {
      return Reply::error(404, "分享链接不存在");
    }
    revokeShareLink(database, linkId);
    return Reply::json(200, writeJson([](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "success");
                         writer.Bool(true);
                         writer.EndObject();
                       }));
  });
}

} // namespace

void addMemoryShareRoutes(Router& router, Store& store, const HostNames& hosts,
                          const KdfCost& cost) {
  router.addAuthenticated("PATCH", "/api/memories/{id}",
                          [&store](const Request& request, const User& user) {
                            return editMemory(store, request, user);
                          });
  router.addAuthenticated("GET", "/api/memories/{id}/share-links",
                          [&store, &hosts](const Request& request, const User& user) {
                            return listLinks(store, hosts, request, user);
                          });
  // The cost is copied into the handler, while the store and the host names are held by reference
  // and must outlive it.
  router.addAuthenticated("POST", "/api/memories/{id}/share-links",
                          [&store, &hosts, cost](const Request& request, const User& user) {
                            return createLink(store, hosts, cost, request, user);
                          });
  router.addAuthenticated("DELETE", "/api/memories/{id}/share-links/{linkId}",
                          [&store](const Request& request, const User& user) {
                            return deleteLink(store, request, user);
                          });
}

} // namespace standin
