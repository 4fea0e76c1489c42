/*
 * Creates a memory from a JSON body in two stages. First parse checks what can be judged from the
 * text alone and returns either a Creation or the finished refusal, so a bad body never opens a
 * store call. Then create checks what needs the database, the right in the organization and the
 * ownership of the photos, inside one write callback. That callback also derives the start time,
 * inserts the record and builds the answer, and its refusals all come before the insert.
 */
#include "standin/api/MemoryCreateApi.hpp"

#include "standin/api/CardWriter.hpp"
#include "standin/api/QueryParams.hpp"
#include "standin/auth/CloudAccess.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"
#include "standin/store/Library.hpp"

#include <algorithm>
#include <unordered_set>
#include <variant>

namespace standin {

namespace {

constexpr std::size_t maxTitleCharacters = 100;
constexpr std::size_t maxPhotos = 10000;

// What a valid body asks for.
struct Creation {
  std::string title;
  std::vector<std::string> photoIds;
  // Set whenever photoIds is not empty, and then one of them; an empty memory has none.
  std::optional<std::string> coverPhotoId;
  // Set only while photoIds is empty, a rule parse enforces.
  std::optional<std::string> organizationId;
};

using Parsed = std::variant<Creation, Reply>;

Reply refused(std::string_view message) {
  return Reply::error(400, message);
}

// The body's "photoIds" when present: 1 to 10,000 distinct valid ids, else the refusal.
std::variant<std::vector<std::string>, Reply> photoIdsOf(const rapidjson::Value& list) {
  if (!list.IsArray() || list.Empty()) {
    return refused("照片列表无效");
  }
  if (list.Size() > maxPhotos) {
    return refused("照片数量过多");
  }
  std::vector<std::string> ids;
  ids.reserve(list.Size());
  // Views into the strings of the parsed document, so ids are not copied just to find duplicates.
  // The document must outlive this set; it is a local of parse, which calls this function.
  std::unordered_set<std::string_view> seen;
  for (const auto& element : list.GetArray()) {
    const std::string_view id =
        element.IsString() ? std::string_view(element.GetString(), element.GetStringLength())
                           : std::string_view();
    // The id is validated before it enters the set. A repeat refuses the whole list instead of
    // being skipped: a, b, a is a 400.
    if (!validId(id) || !seen.insert(id).second) {
      return refused("照片列表无效");
    }
    ids.emplace_back(id);
  }
  return ids;
}

Parsed parse(std::string_view text) {
  const auto body = parseJsonObject(text);
  if (!body) {
    return refused("请求内容无效");
  }
  const auto title = body->FindMember("title");
  if (title == body->MemberEnd() || !title->value.IsString()) {
    return refused("回忆标题无效");
  }
  Creation creation;
  // Trimming comes before both checks, so a title of nothing but blanks counts as empty, and
  // blanks at the ends do not use up the 100 characters.
  creation.title = std::string(trimmedSpace(
      std::string_view(title->value.GetString(), title->value.GetStringLength())));
  if (creation.title.empty()) {
    return refused("请填写回忆标题");
  }
  if (characterCount(creation.title) > maxTitleCharacters) {
    return refused("回忆标题不能超过 100 字");
  }
  const auto visibility = body->FindMember("visibility");
  if (visibility != body->MemberEnd() &&
      !(visibility->value.IsString() && visibility->value.GetString() == std::string_view("PRIVATE"))) {
    return refused("新回忆只能是私密的");
  }
  bool allowEmpty = false;
  if (const auto flag = body->FindMember("allowEmpty"); flag != body->MemberEnd()) {
    if (!flag->value.IsBool()) {
      return refused("allowEmpty 无效");
    }
    allowEmpty = flag->value.GetBool();
  }
  const auto photos = body->FindMember("photoIds");
  if (photos != body->MemberEnd()) {
    // Tested before the list is looked at, so with allowEmpty true the mere presence of the key is
    // refused, even with an empty list as its value.
    if (allowEmpty) {
      return refused("空回忆不能带照片");
    }
    auto ids = photoIdsOf(photos->value);
    if (auto* refusal = std::get_if<Reply>(&ids)) {
      return std::move(*refusal);
    }
    creation.photoIds = std::move(std::get<std::vector<std::string>>(ids));
  } else if (!allowEmpty) {
    return refused("请选择照片");
  }
  if (const auto cover = body->FindMember("coverPhotoId"); cover != body->MemberEnd()) {
    const std::string_view id = cover->value.IsString()
                                    ? std::string_view(cover->value.GetString(),
                                                       cover->value.GetStringLength())
                                    : std::string_view();
    // Searching the list also settles the case without photos: nothing can match in an empty list,
    // so an empty memory cannot name a cover.
    if (std::find(creation.photoIds.begin(), creation.photoIds.end(), id) ==
        creation.photoIds.end()) {
      return refused("封面必须是回忆中的照片");
    }
    creation.coverPhotoId = std::string(id);
  } else if (!creation.photoIds.empty()) {
    creation.coverPhotoId = creation.photoIds.front();
  }
  if (const auto organization = body->FindMember("organizationId");
      organization != body->MemberEnd()) {
    if (!organization->value.IsString() ||
        !validId({organization->value.GetString(), organization->value.GetStringLength()})) {
      return refused("组织标识无效");
    }
    // Photos may be left out only when allowEmpty is true, so an organization's memory needs that
    // flag as well.
    if (!creation.photoIds.empty()) {
      return refused("组织回忆只能新建为空回忆");
    }
    creation.organizationId =
        std::string(organization->value.GetString(), organization->value.GetStringLength());
  }
  return creation;
}

Reply create(const Request& request, const User& user, Store& store, const MediaWriter& media) {
  // Not const, because the refusal and later the photo ids are moved out of it.
  auto parsed = parse(request.body);
  if (auto* refusal = std::get_if<Reply>(&parsed)) {
    return std::move(*refusal);
  }
  auto& creation = std::get<Creation>(parsed);
  // One reading of the clock serves both as createdAt and as the substitute start, so the two are
  // equal when no photo has a capture time.
  const Millis now = store.now();
  return store.write([&](Database& database) {
    if (creation.organizationId) {
      const Right held = organizationRight(database, user.id, *creation.organizationId);
      // A status of 0 means the right suffices and skips this block. Any other status is sent as
      // it is, with 404 worded as a missing organization and the rest as a lack of permission.
      if (const int status = refusalStatus(held, Right::Manage)) {
        return Reply::error(status, status == 404 ? "组织不存在" : "无权在该组织新建回忆");
      }
    }
    // Photos without a capture time are passed over: times of 500, none and 300 give 300. It stays
    // empty when there are no photos or none has a time, and then the time of creation is used
    // below.
    std::optional<Millis> earliest;
    for (const auto& id : creation.photoIds) {
      const auto photo = findPhoto(database, id);
      if (!photo || photo->userId != user.id) {
        return refused("只能使用自己的照片");
      }
      if (photo->takenAt && (!earliest || *photo->takenAt < *earliest)) {
        earliest = photo->takenAt;
      }
    }
    MemoryRecord memory;
    memory.id = newUuid();
    memory.userId = user.id;
    memory.organizationId = creation.organizationId;
    memory.title = creation.title;
    memory.visibility = Visibility::Private;
    memory.timeStart = earliest.value_or(now);
    memory.coverPhotoId = creation.coverPhotoId;
    memory.createdAt = now;
    // The ids are moved, so creation.photoIds must not be read after this line. The cover was
    // stored as a string of its own and is not affected.
    memory.photoIds = std::move(creation.photoIds);
    insertMemory(database, memory);
    CardWriter cards(database, media, MediaScope::Private);
    // Looked up by the new memory's id, so this has to follow insertMemory for the answer to show
    // the photos just stored.
    const auto photos = cards.memoryPhotos(memory.id, photoSeen("p", user.id));
    return Reply::json(201, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "success");
                         writer.Bool(true);
                         writeKey(writer, "memory");
                         cards.timelineEvent(writer, memory, photos);
                         writer.EndObject();
                       }));
  });
}

} // namespace

void addMemoryCreateRoutes(Router& router, Store& store, const MediaWriter& media) {
  // The handler keeps references to the store and the media writer, so both must outlive the
  // router's use of it.
  router.addAuthenticated("POST", "/api/memories",
                          [&store, &media](const Request& request, const User& user) {
                            return create(request, user, store, media);
                          });
}

} // namespace standin
